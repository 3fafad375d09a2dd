// LocalStore's changes to single messages: deletions with their tombstones, new and edited messages and
// reads, each applied to the message row and to its chat's summary in one transaction.
#include <algorithm>

#include "core/cache/json_text.hpp"
#include "core/cache/local_store.hpp"
#include "core/cache/local_store_impl.hpp"
#include "core/cache/record_ops.hpp"

namespace korvallin::cache {
namespace {

using nlohmann::json;

template <class F>
Result<void> in_transaction(sqlite::Connection& conn, F&& fn) {
  auto transaction = sqlite::Transaction::begin(conn);
  if (!transaction) return std::unexpected(transaction.error());
  if (auto done = fn(); !done) return done;
  return transaction->commit();
}

// A stored record, or none when it is missing or its text is damaged: a damaged row must not keep a
// deletion or a change from being applied.
Result<std::optional<json>> stored_record(sqlite::Connection& conn, std::string_view sql, std::string_view id) {
  auto text = conn.first_text(sql, {id});
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  auto value = parse_text(**text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<std::optional<json>> stored_message(sqlite::Connection& conn, std::string_view id) {
  return stored_record(conn, "SELECT data FROM messages WHERE id = ?1", id);
}

Result<std::optional<json>> stored_summary(sqlite::Connection& conn, std::string_view chat_id) {
  return stored_record(conn, "SELECT data FROM chat_summaries WHERE id = ?1", chat_id);
}

// The signed-in user's id from the cached profile; empty when unknown, and then no count is changed.
Result<std::string> own_user_id(sqlite::Connection& conn) {
  auto profile = stored_record(conn, "SELECT value FROM kv WHERE key = ?1", "profile");
  if (!profile) return std::unexpected(profile.error());
  return *profile ? string_field(**profile, "id").value_or("") : std::string();
}

bool counts_as_unread(const json& message, const std::string& own_id) {
  const auto sender = string_field(message, "sender_id");
  const json* read = member(message, "is_read");
  const bool is_read = read != nullptr && read->is_boolean() && read->get<bool>();
  return !own_id.empty() && sender && *sender != own_id && !is_read;
}

// Only a count the server gave is changed, and it never goes below zero.
void add_unread(json& summary, std::int64_t delta) {
  const json* count = member(summary, "unread_count");
  if (count == nullptr || !count->is_number_integer()) return;
  summary["unread_count"] = std::max<std::int64_t>(0, count->get<std::int64_t>() + delta);
}

// Answers whether there was a count to clear.
bool clear_unread(json& summary) {
  const json* count = member(summary, "unread_count");
  if (count == nullptr || !count->is_number_integer() || count->get<std::int64_t>() == 0) return false;
  summary["unread_count"] = 0;
  return true;
}

std::optional<std::string> last_message_field(const json& summary, std::string_view key) {
  const json* last = member(summary, "last_message");
  return last != nullptr ? string_field(*last, key) : std::nullopt;
}

Result<void> forget(sqlite::Connection& conn, std::string_view given_chat_id, std::string_view id) {
  auto row = stored_message(conn, id);
  if (!row) return std::unexpected(row.error());
  std::string chat_id(given_chat_id);
  if (chat_id.empty() && *row) chat_id = string_field(**row, "chat_id").value_or("");
  auto marked = conn.run("INSERT OR IGNORE INTO deleted_messages (id, chat_id) VALUES (?1, ?2)", {id, chat_id});
  if (!marked) return marked;
  if (auto removed = conn.run("DELETE FROM messages WHERE id = ?1", {id}); !removed) return removed;
  auto summary = stored_summary(conn, chat_id);
  if (!summary) return std::unexpected(summary.error());
  if (chat_id.empty() || !*summary) return {};
  json next = std::move(**summary);
  bool changed = last_message_field(next, "id") == id;
  if (*row) {
    auto own = own_user_id(conn);
    if (!own) return std::unexpected(own.error());
    if (counts_as_unread(**row, *own)) {
      add_unread(next, -1);
      changed = true;
    }
  }
  // The summary's write puts the newest message still cached in place of the deleted one.
  return changed ? write_chat_summary(conn, next) : Result<void>{};
}

Result<void> apply(sqlite::Connection& conn, const json& message, bool is_new,
                   std::optional<std::string_view> send_status) {
  const auto id = string_field(message, "id");
  const auto chat_id = string_field(message, "chat_id");
  if (!id || !chat_id || id->empty() || chat_id->empty()) return {};
  auto deleted = is_deleted_message(conn, *id);
  if (!deleted) return std::unexpected(deleted.error());
  if (*deleted) return {};
  auto before = stored_message(conn, *id);
  if (!before) return std::unexpected(before.error());
  if (auto stored = write_message(conn, message, send_status); !stored) return stored;
  auto summary = stored_summary(conn, *chat_id);
  if (!summary) return std::unexpected(summary.error());
  if (!*summary) return {};
  json next = std::move(**summary);
  bool changed = false;
  const auto last_id = last_message_field(next, "id");
  const bool newest = !last_id || string_field(message, "created_at").value_or("") >=
                                      last_message_field(next, "created_at").value_or("");
  if (last_id == *id || (is_new && newest)) {
    // The row as stored: an older copy of an edited message does not replace the edit.
    auto after = stored_message(conn, *id);
    if (!after) return std::unexpected(after.error());
    next["last_message"] = *after ? std::move(**after) : message;
    changed = true;
  }
  if (is_new && !*before) {
    auto own = own_user_id(conn);
    if (!own) return std::unexpected(own.error());
    if (counts_as_unread(message, *own)) {
      add_unread(next, 1);
      changed = true;
    } else if (!own->empty() && string_field(message, "sender_id") == *own) {
      // The server counts everything before the user's own message as read.
      changed = clear_unread(next) || changed;
    }
  }
  return changed ? write_chat_summary(conn, next) : Result<void>{};
}

Result<void> mark_read(sqlite::Connection& conn, std::string_view chat_id, const std::vector<std::string>& ids,
                       std::string_view reader_id) {
  auto own = own_user_id(conn);
  if (!own) return std::unexpected(own.error());
  const bool read_by_me = !own->empty() && reader_id == *own;
  std::int64_t newly_read = 0;
  json receipts = json::array();
  for (const auto& id : ids) {
    auto row = stored_message(conn, id);
    if (!row) return std::unexpected(row.error());
    if (read_by_me && *row && counts_as_unread(**row, *own)) ++newly_read;
    receipts.push_back({{"message_id", id}});
  }
  if (auto marked = write_read_receipts(conn, receipts); !marked) return marked;
  auto summary = stored_summary(conn, chat_id);
  if (!summary) return std::unexpected(summary.error());
  if (!*summary) return {};
  json next = std::move(**summary);
  const auto last_id = last_message_field(next, "id");
  const bool last_read = last_id && std::ranges::find(ids, *last_id) != ids.end();
  if (last_read) {
    next["last_message"]["is_read"] = true;
    next["last_message"]["send_status"] = "read";
  }
  // A read of the chat's last message reads all before it, also the messages this cache never held.
  const bool cleared = read_by_me && last_read && clear_unread(next);
  if (read_by_me && !cleared) add_unread(next, -newly_read);
  if (!last_read && newly_read == 0) return {};
  return write_chat_summary(conn, next);
}

// The chat's summary shows the new status when the message is its last one.
Result<void> set_status(sqlite::Connection& conn, std::string_view id, std::string_view status) {
  auto written = write_send_status(conn, id, status);
  if (!written) return std::unexpected(written.error());
  if (!*written) return {};
  auto summary = stored_summary(conn, string_field(**written, "chat_id").value_or(""));
  if (!summary) return std::unexpected(summary.error());
  if (!*summary || last_message_field(**summary, "id") != id) return {};
  json next = std::move(**summary);
  next["last_message"] = std::move(**written);
  return write_chat_summary(conn, next);
}

}  // namespace

Result<void> LocalStore::apply_status(StoreGeneration gen, std::string_view id, std::string_view status) {
  if (id.empty()) return {};
  return impl_->write(gen, [&](sqlite::Connection& c) {
    return in_transaction(c, [&] { return set_status(c, id, status); });
  });
}

Result<void> LocalStore::forget_message(StoreGeneration gen, std::string_view chat_id, std::string_view id) {
  if (id.empty()) return {};
  return impl_->write(gen, [&](sqlite::Connection& c) { return in_transaction(c, [&] { return forget(c, chat_id, id); }); });
}

Result<void> LocalStore::apply_message(StoreGeneration gen, const json& message, bool is_new,
                                       std::optional<std::string_view> send_status) {
  return impl_->write(gen, [&](sqlite::Connection& c) {
    return in_transaction(c, [&] { return apply(c, message, is_new, send_status); });
  });
}

Result<void> LocalStore::apply_reads(StoreGeneration gen, std::string_view chat_id, const std::vector<std::string>& ids,
                                     std::string_view reader_id) {
  return impl_->write(gen, [&](sqlite::Connection& c) {
    return in_transaction(c, [&] { return mark_read(c, chat_id, ids, reader_id); });
  });
}

}  // namespace korvallin::cache
