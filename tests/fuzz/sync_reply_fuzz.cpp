// A sync reply as the host takes it: read within the limits, then stored in a real local store that holds
// one chat and a cursor. Whatever the reply holds, a refused one writes nothing; a stored one keeps no
// message of a chat neither it nor the cache names, moves the cursor only to a cursor, and keeps no more
// than the bounds allow.
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/cache/local_store.hpp"
#include "core/json/bounded_json.hpp"
#include "fuzz_check.hpp"
#include "tests/temp_dir.hpp"

namespace {

using korvallin::fuzz::require;

constexpr korvallin::cache::SyncReplyLimits kLimits{.max_chats = 4, .max_messages = 8, .max_reads = 8, .max_drafts = 4};
constexpr const char* kHeldCursor = "held.1";

// The folder outlives the store, and the store the second connection that reads its file.
struct Opened {
  Opened() {
    auto opened = korvallin::cache::LocalStore::open(folder.path());
    require(opened.has_value(), "the store opens");
    store = std::make_unique<korvallin::cache::LocalStore>(std::move(*opened));
    sqlite3* raw = nullptr;
    require(sqlite3_open_v2(store->db_path().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
            "a second connection opens");
    reader.reset(raw);
  }
  korvallin::testing::TempDir folder{"fuzz-sync-reply"};
  std::unique_ptr<korvallin::cache::LocalStore> store;
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> reader{nullptr, &sqlite3_close_v2};
};

Opened& opened() {
  static Opened o;
  return o;
}

long long count(const char* sql) {
  sqlite3_stmt* raw = nullptr;
  require(sqlite3_prepare_v2(opened().reader.get(), sql, -1, &raw, nullptr) == SQLITE_OK, "the check compiles");
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
  require(sqlite3_step(stmt.get()) == SQLITE_ROW, "the check answers");
  return sqlite3_column_int64(stmt.get(), 0);
}

// "summaries|messages|drafts|kv"
std::string rows() {
  return std::to_string(count("SELECT count(*) FROM chat_summaries")) + "|" +
         std::to_string(count("SELECT count(*) FROM messages")) + "|" +
         std::to_string(count("SELECT count(*) FROM drafts")) + "|" + std::to_string(count("SELECT count(*) FROM kv"));
}

// The oracle's own reading of a cursor: a short text without control characters.
bool cursor_like(const std::string& text) {
  return text.size() <= 512 && std::ranges::none_of(text, [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

// Whether an array of the reply holds more than its bound allows.
bool past_bounds(const nlohmann::json& reply) {
  const std::pair<const char*, std::size_t> bounds[] = {{"chats", kLimits.max_chats}, {"messages", kLimits.max_messages},
                                                        {"reads", kLimits.max_reads}, {"drafts", kLimits.max_drafts}};
  return reply.is_object() && std::ranges::any_of(bounds, [&](const auto& bound) {
           const auto it = reply.find(bound.first);
           return it != reply.end() && it->is_array() && it->size() > bound.second;
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reply = korvallin::parse_bounded_json(korvallin::fuzz::as_text(data, size));
  if (!reply) return 0;
  auto& store = *opened().store;
  require(store.clear_session_data().has_value(), "the store empties");
  require(store.upsert_chat_summary(store.generation(), {{"id", "cached"}}).has_value(), "the chat is cached");
  require(store.kv_put_text(store.generation(), "sync_cursor", kHeldCursor).has_value(), "the cursor is held");
  const std::string before = rows();

  const auto stored = store.store_sync_reply(store.generation(), *reply, kLimits);
  const auto cursor = store.kv_get_text("sync_cursor");
  require(cursor.has_value() && cursor->has_value(), "a cursor is held");
  if (!stored) {
    require(rows() == before, "a refused reply writes nothing");
    require(**cursor == kHeldCursor, "a refused reply keeps the cursor");
    return 0;
  }
  require(!past_bounds(*reply), "a reply past its bounds is refused");
  const auto* sent = reply->is_object() && reply->contains("cursor") ? &(*reply)["cursor"] : nullptr;
  const bool moves = sent != nullptr && sent->is_string() && cursor_like(sent->get<std::string>());
  require(**cursor == (moves ? sent->get<std::string>() : std::string(kHeldCursor)), "the cursor moves only to a cursor");
  require(count("SELECT count(*) FROM messages WHERE chat_id NOT IN (SELECT id FROM chat_summaries)") == 0,
          "no message of a chat nobody names");
  require(count("SELECT count(*) FROM chat_summaries") <= 1 + static_cast<long long>(kLimits.max_chats),
          "summaries within the bound");
  require(count("SELECT count(*) FROM messages") <= static_cast<long long>(kLimits.max_messages + kLimits.max_chats),
          "messages within the bound");
  require(count("SELECT count(*) FROM drafts") <= static_cast<long long>(kLimits.max_drafts), "drafts within the bound");
  return 0;
}
