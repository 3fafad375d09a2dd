// LocalStore's users, chat summaries, messages and drafts.
#include <algorithm>
#include <utility>

#include "core/cache/json_text.hpp"
#include "core/cache/local_store.hpp"
#include "core/cache/local_store_impl.hpp"
#include "core/cache/record_ops.hpp"

namespace korvallin::cache {
namespace {

using nlohmann::json;

constexpr std::uint32_t kMaxPage = 200;

constexpr std::string_view kSummariesNewestFirst = "SELECT data FROM chat_summaries ORDER BY updated_at DESC";

// (created_at, id) orders messages that share a timestamp, so paging backwards never skips one.
constexpr std::string_view kNewestMessages =
    "SELECT data FROM messages WHERE chat_id = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2";
constexpr std::string_view kMessagesBefore =
    "SELECT data FROM messages WHERE chat_id = ?1 "
    "AND (created_at, id) < (SELECT created_at, id FROM messages WHERE id = ?2 LIMIT 1) "
    "ORDER BY created_at DESC, id DESC LIMIT ?3";

// Column 0 of every row as `keep` makes it of the text, which it refuses (an empty answer) when the text is not
// JSON: such rows are skipped, a failed read fails the list.
template <class T, class Keep>
Result<std::vector<T>> query_json_rows(sqlite::Connection& conn, std::string_view sql,
                                       std::initializer_list<sqlite::Param> params, Keep keep) {
  auto stmt = conn.prepare(sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<T> rows;
  auto walked = stmt->each_row([&](const sqlite::Statement& row) -> Result<void> {
    auto text = row.text(0);
    if (!text) return std::unexpected(text.error());
    if (std::optional<T> value = keep(std::move(*text))) rows.push_back(std::move(*value));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return rows;
}

Result<std::vector<json>> query_parsed_rows(sqlite::Connection& conn, std::string_view sql,
                                            std::initializer_list<sqlite::Param> params) {
  return query_json_rows<json>(conn, sql, params, [](const std::string& text) -> std::optional<json> {
    auto value = parse_text(text);
    return value ? std::optional<json>(std::move(*value)) : std::nullopt;
  });
}

Result<std::vector<std::string>> query_text_rows(sqlite::Connection& conn, std::string_view sql,
                                                 std::initializer_list<sqlite::Param> params) {
  return query_json_rows<std::string>(conn, sql, params, [](std::string text) -> std::optional<std::string> {
    return is_json_text(text) ? std::optional<std::string>(std::move(text)) : std::nullopt;
  });
}

Result<std::vector<json>> draft_rows(sqlite::Statement& stmt) {
  std::vector<json> drafts;
  auto walked = stmt.each_row([&](const sqlite::Statement& row) -> Result<void> {
    auto columns = row.texts({0, 1, 2});
    if (!columns) return std::unexpected(columns.error());
    auto& c = *columns;
    drafts.push_back({{"chat_id", std::move(c[0])}, {"text", std::move(c[1])}, {"updated_at", std::move(c[2])}});
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return drafts;
}

}  // namespace

Result<void> LocalStore::upsert_user(StoreGeneration gen, const json& user) {
  return impl_->write(gen, [&](sqlite::Connection& c) { return write_user(c, user); });
}

Result<std::optional<json>> LocalStore::get_cached_user(std::string_view id) const {
  return impl_->locked([&](sqlite::Connection& c) { return read_user(c, id); });
}

Result<void> LocalStore::upsert_chat_summary(StoreGeneration gen, const json& summary) {
  return impl_->write(gen, [&](sqlite::Connection& c) { return write_chat_summary(c, summary); });
}

Result<void> LocalStore::store_chat_list(StoreGeneration gen, std::string_view key, const json& reply,
                                         const std::function<void()>& on_locked) {
  // Whoever waits for the lock hears once, whichever way this ends.
  struct Once {
    const std::function<void()>& call;
    bool done = false;
    void operator()() {
      if (call && !std::exchange(done, true)) call();
    }
    ~Once() { (*this)(); }
  } locked{on_locked};
  return impl_->write(gen, [&](sqlite::Connection& c) -> Result<void> {
    locked();
    // Made under the lock: a caller waiting for the lock does not wait for this text too.
    auto text = compact_text(reply);
    if (!text) return std::unexpected(text.error());
    auto transaction = sqlite::Transaction::begin(c);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto written = write_kv(c, key, *text); !written) return written;
    const json* chats = member(reply, "chats");
    if (chats != nullptr && chats->is_array()) {
      if (auto dropped = drop_unlisted_summaries(c, *chats); !dropped) return dropped;
      for (const auto& summary : *chats) {
        if (auto written = write_listed_summary(c, summary); !written) return written;
      }
    }
    return transaction->commit();
  });
}

Result<std::optional<json>> LocalStore::get_chat_summary(std::string_view id) const {
  return impl_->locked(
      [&](sqlite::Connection& c) { return first_json(c, "SELECT data FROM chat_summaries WHERE id = ?1", {id}); });
}

Result<std::vector<json>> LocalStore::list_chat_summaries() const {
  return impl_->locked([](sqlite::Connection& c) { return query_parsed_rows(c, kSummariesNewestFirst, {}); });
}

Result<std::vector<std::string>> LocalStore::list_chat_summary_texts() const {
  return impl_->locked([](sqlite::Connection& c) { return query_text_rows(c, kSummariesNewestFirst, {}); });
}

Result<void> LocalStore::upsert_message(StoreGeneration gen, const json& message,
                                        std::optional<std::string_view> send_status) {
  return impl_->write(gen, [&](sqlite::Connection& c) { return write_message(c, message, send_status); });
}

Result<void> LocalStore::delete_cached_message(std::string_view id) {
  if (id.empty()) return {};
  return impl_->locked([&](sqlite::Connection& c) { return c.run("DELETE FROM messages WHERE id = ?1", {id}); });
}

Result<void> LocalStore::mark_message_read(StoreGeneration gen, const json& receipts) {
  return impl_->write(gen, [&](sqlite::Connection& c) { return write_read_receipts(c, receipts); });
}

Result<std::vector<json>> LocalStore::list_cached_messages(std::string_view chat_id,
                                                           const std::optional<std::string>& before,
                                                           std::uint32_t limit) const {
  const auto page = static_cast<std::int64_t>(std::clamp<std::uint32_t>(limit, 1, kMaxPage));
  auto rows = impl_->locked([&](sqlite::Connection& c) {
    return before ? query_parsed_rows(c, kMessagesBefore, {chat_id, *before, page})
                  : query_parsed_rows(c, kNewestMessages, {chat_id, page});
  });
  if (rows) std::reverse(rows->begin(), rows->end());
  return rows;
}

Result<void> LocalStore::upsert_draft(StoreGeneration gen, const json& drafts) {
  return impl_->write(gen, [&](sqlite::Connection& c) { return write_drafts(c, drafts); });
}

Result<std::vector<json>> LocalStore::list_drafts() const {
  return impl_->locked([](sqlite::Connection& c) -> Result<std::vector<json>> {
    auto stmt = c.prepare("SELECT chat_id, text, updated_at FROM drafts ORDER BY updated_at DESC");
    if (!stmt) return std::unexpected(stmt.error());
    return draft_rows(*stmt);
  });
}

}  // namespace korvallin::cache
