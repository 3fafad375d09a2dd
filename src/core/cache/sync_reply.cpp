// LocalStore's side of a full sync: one reply, within its bounds, written in one transaction.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/cache/json_text.hpp"
#include "core/cache/local_store.hpp"
#include "core/cache/local_store_impl.hpp"
#include "core/cache/record_ops.hpp"

namespace korvallin::cache {
namespace {

using nlohmann::json;

const json* present(const json& reply, std::string_view key) {
  const json* value = member(reply, key);
  return (value == nullptr || value->is_null()) ? nullptr : value;
}

Result<void> write_kv_json(sqlite::Connection& conn, std::string_view key, const json& value) {
  auto text = compact_text(value);
  if (!text) return std::unexpected(text.error());
  return write_kv(conn, key, *text);
}

// "profile", "settings", "blocks" and "drafts" as they came; "chats" and "contacts" wrapped in an object.
Result<void> write_sections(sqlite::Connection& conn, const json& reply) {
  for (std::string_view key : {"profile", "settings", "blocks", "drafts"}) {
    const json* value = present(reply, key);
    if (value == nullptr) continue;
    if (auto stored = write_kv_json(conn, key, *value); !stored) return stored;
  }
  for (std::string_view key : {"chats", "contacts"}) {
    const json* value = present(reply, key);
    if (value == nullptr) continue;
    if (auto stored = write_kv_json(conn, key, json{{std::string(key), *value}}); !stored) return stored;
  }
  return {};
}

const json& array_member(const json& reply, std::string_view key) {
  static const json kEmpty = json::array();
  const json* value = member(reply, key);
  return (value != nullptr && value->is_array()) ? *value : kEmpty;
}

// Refused before anything is written, as the reader refuses a text past its limits.
Result<void> check_bounds(const json& reply, const SyncReplyLimits& limits) {
  const std::pair<std::string_view, std::size_t> bounds[] = {
      {"chats", limits.max_chats}, {"messages", limits.max_messages},
      {"reads", limits.max_reads}, {"drafts", limits.max_drafts}};
  for (const auto& [key, bound] : bounds) {
    if (array_member(reply, key).size() > bound) {
      return std::unexpected(AppError::serialization(fmt::format("the sync reply holds more than {} {}", bound, key)));
    }
  }
  return {};
}

Result<std::unordered_set<std::string>> known_chat_ids(sqlite::Connection& conn) {
  auto stmt = conn.prepare("SELECT id FROM chat_summaries");
  if (!stmt) return std::unexpected(stmt.error());
  std::unordered_set<std::string> ids;
  auto walked = stmt->each_row([&](const sqlite::Statement& row) -> Result<void> {
    auto id = row.text(0);
    if (!id) return std::unexpected(id.error());
    ids.insert(std::move(*id));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return ids;
}

// Messages only for chats the cache knows, the reply's own written first: a message of a chat no list
// names is nothing the user can open, only room taken.
Result<void> write_messages(sqlite::Connection& conn, const std::vector<const json*>& messages) {
  auto known = known_chat_ids(conn);
  if (!known) return std::unexpected(known.error());
  for (const json* message : messages) {
    if (!known->contains(string_field(*message, "chat_id").value_or(""))) continue;
    if (auto stored = write_message(conn, *message, std::nullopt); !stored) return stored;
  }
  return {};
}

// Each chat's last message goes with the reply's messages, in the same transaction as its summary.
Result<void> write_records(sqlite::Connection& conn, const json& reply) {
  std::vector<const json*> messages;
  for (const json& summary : array_member(reply, "chats")) {
    if (auto stored = write_chat_summary(conn, summary); !stored) return stored;
    if (const json* last = present(summary, "last_message")) messages.push_back(last);
  }
  for (const json& message : array_member(reply, "messages")) messages.push_back(&message);
  if (auto stored = write_messages(conn, messages); !stored) return stored;
  if (auto stored = write_read_receipts(conn, array_member(reply, "reads")); !stored) return stored;
  return write_drafts(conn, array_member(reply, "drafts"));
}

// The cursor goes last: a reply whose data is not all written never moves it. One that is no cursor
// leaves the held one, as a cursor that is not a string does.
Result<void> write_reply(sqlite::Connection& conn, const json& reply) {
  if (auto stored = write_sections(conn, reply); !stored) return stored;
  if (auto stored = write_records(conn, reply); !stored) return stored;
  auto cursor = string_field(reply, "cursor");
  if (!cursor || !is_sync_cursor(*cursor)) return {};
  return write_kv(conn, "sync_cursor", *cursor);
}

}  // namespace

bool is_sync_cursor(std::string_view text) {
  if (text.size() > kMaxSyncCursorBytes) return false;
  return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

Result<void> LocalStore::store_sync_reply(StoreGeneration gen, const json& reply, const SyncReplyLimits& limits) {
  if (auto bounded = check_bounds(reply, limits); !bounded) return bounded;
  // One transaction: committing every row by itself costs a disk sync per statement.
  return impl_->write(gen, [&](sqlite::Connection& c) -> Result<void> {
    auto transaction = sqlite::Transaction::begin(c);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto written = write_reply(c, reply); !written) return written;
    return transaction->commit();
  });
}

}  // namespace korvallin::cache
