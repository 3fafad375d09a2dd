#include "core/cache/record_ops.hpp"

#include <algorithm>
#include <array>

#include "core/cache/json_text.hpp"
#include "core/cache/user_record.hpp"

namespace korvallin::cache {
namespace {

using nlohmann::json;

constexpr std::string_view kUpsertKv =
    "INSERT INTO kv (key, value, updated_at) VALUES (?1, ?2, datetime('now')) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = datetime('now')";
constexpr std::string_view kUpsertUser =
    "INSERT INTO users (id, data) VALUES (?1, ?2) ON CONFLICT(id) DO UPDATE SET data = excluded.data";
constexpr std::string_view kUpsertChatSummary =
    "INSERT INTO chat_summaries (id, data, updated_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at";
// A message keeps the chat it was first stored under, and a local id is only ever replaced by another.
// A deleted id is never stored again, and a copy older than the stored edit (a history page fetched
// before the edit landed) does not take its text back.
constexpr std::string_view kUpsertMessage =
    "INSERT INTO messages (id, chat_id, data, created_at, local_id, send_status) "
    "SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE NOT EXISTS (SELECT 1 FROM deleted_messages WHERE id = ?1) "
    "ON CONFLICT(id) DO UPDATE SET "
    "data = excluded.data, created_at = excluded.created_at, "
    "local_id = COALESCE(excluded.local_id, messages.local_id), send_status = excluded.send_status "
    "WHERE NOT json_valid(messages.data) OR COALESCE(json_extract(excluded.data, '$.edited_at'), '') >= "
    "COALESCE(json_extract(messages.data, '$.edited_at'), '')";
constexpr std::string_view kNewestCachedMessage =
    "SELECT data FROM messages WHERE chat_id = ?1 ORDER BY created_at DESC, id DESC LIMIT 1";
constexpr std::string_view kSetSendStatus = "UPDATE messages SET data = ?2, send_status = ?3 WHERE id = ?1";
constexpr std::string_view kUpsertDraft =
    "INSERT INTO drafts (chat_id, text, updated_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(chat_id) DO UPDATE SET text = excluded.text, updated_at = excluded.updated_at";

// The chat's own id wins over the summary's, even when empty.
std::optional<std::string> chat_summary_id(const json& summary) {
  if (const json* chat = member(summary, "chat")) {
    if (auto id = string_field(*chat, "id")) return id;
  }
  return string_field(summary, "id");
}

// Sorted by its last message's time, else by the chat's update time.
std::string chat_summary_time(const json& summary) {
  if (const json* last = member(summary, "last_message")) {
    if (auto at = string_field(*last, "created_at")) return *at;
  }
  if (const json* chat = member(summary, "chat")) {
    if (auto at = string_field(*chat, "updated_at")) return *at;
  }
  return {};
}

Result<void> write_summary_users(sqlite::Connection& conn, const json& summary) {
  const json* peer = member(summary, "peer");
  if (peer != nullptr && !peer->is_null()) {
    if (auto stored = write_user(conn, *peer); !stored) return stored;
  }
  const json* members = member(summary, "members");
  if (members == nullptr || !members->is_array()) return {};
  for (const json& entry : *members) {
    const json* user = member(entry, "user");
    if (user == nullptr || user->is_null()) continue;
    if (auto stored = write_user(conn, *user); !stored) return stored;
  }
  return {};
}

// A summary whose last message was deleted shows the newest message still cached, else none.
Result<json> settled_summary(sqlite::Connection& conn, const std::string& chat_id, const json& summary) {
  const json* last = member(summary, "last_message");
  const auto last_id = last != nullptr ? string_field(*last, "id") : std::nullopt;
  if (!last_id) return summary;
  auto deleted = is_deleted_message(conn, *last_id);
  if (!deleted) return std::unexpected(deleted.error());
  if (!*deleted) return summary;
  auto newest = first_json(conn, kNewestCachedMessage, {chat_id});
  if (!newest) return std::unexpected(newest.error());
  json settled = summary;
  if (*newest) settled["last_message"] = std::move(**newest);
  else settled.erase("last_message");
  return settled;
}

Result<void> write_read_receipt(sqlite::Connection& conn, const json& receipt) {
  auto id = string_field(receipt, "message_id");
  if (!id || id->empty()) return {};
  auto marked = write_send_status(conn, *id, "read");
  if (!marked) return std::unexpected(marked.error());
  return {};
}

// A confirmed message's statuses in the order they move; -1 for the others.
int status_rank(std::string_view status) {
  constexpr std::array<std::string_view, 3> kOrder = {"sent", "delivered", "read"};
  const auto* at = std::ranges::find(kOrder, status);
  return at == kOrder.end() ? -1 : static_cast<int>(at - kOrder.begin());
}

int confirmed_rank(const json& message) {
  const json* read = member(message, "is_read");
  if (read != nullptr && read->is_boolean() && read->get<bool>()) return 2;
  return status_rank(string_field(message, "send_status").value_or(""));
}

}  // namespace

Result<std::optional<json>> write_send_status(sqlite::Connection& conn, std::string_view id, std::string_view status) {
  constexpr std::array<std::string_view, 6> kStatuses = {"sending", "pending", "sent", "delivered", "read", "failed"};
  if (std::ranges::find(kStatuses, status) == kStatuses.end()) return std::nullopt;
  auto stored = first_json(conn, "SELECT data FROM messages WHERE id = ?1", {id});
  if (!stored || !*stored) return stored;
  json& message = **stored;
  if (message.is_object()) {
    const int rank = status_rank(status);
    if (rank >= 0 && rank < confirmed_rank(message)) return std::nullopt;
    message["send_status"] = status;
    if (status == "read") message["is_read"] = true;
  }
  auto text = compact_text(message);
  if (!text) return std::unexpected(text.error());
  if (auto written = conn.run(kSetSendStatus, {id, *text, status}); !written) return std::unexpected(written.error());
  return stored;
}

Result<std::optional<json>> first_json(sqlite::Connection& conn, std::string_view sql,
                                       std::initializer_list<sqlite::Param> params) {
  auto text = conn.first_text(sql, params);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  return parse_text(**text);
}

Result<std::optional<std::string>> read_kv(sqlite::Connection& conn, std::string_view key) {
  return conn.first_text("SELECT value FROM kv WHERE key = ?1", {key});
}

Result<void> write_kv(sqlite::Connection& conn, std::string_view key, std::string_view text) {
  return conn.run(kUpsertKv, {key, text});
}

Result<std::optional<json>> read_user(sqlite::Connection& conn, std::string_view id) {
  if (id.empty()) return std::nullopt;
  return first_json(conn, "SELECT data FROM users WHERE id = ?1", {id});
}

Result<void> write_user(sqlite::Connection& conn, const json& user) {
  json incoming = normalize_user_record(user);
  const std::string id = incoming["id"].get<std::string>();
  if (id.empty()) return {};
  auto stored = read_user(conn, id);
  if (!stored) return std::unexpected(stored.error());
  auto text = compact_text(*stored ? merge_user_record(**stored, incoming) : incoming);
  if (!text) return std::unexpected(text.error());
  return conn.run(kUpsertUser, {id, *text});
}

Result<void> write_chat_summary(sqlite::Connection& conn, const json& summary) {
  auto id = chat_summary_id(summary);
  if (!id || id->empty()) return {};
  if (auto users = write_summary_users(conn, summary); !users) return users;
  auto settled = settled_summary(conn, *id, summary);
  if (!settled) return std::unexpected(settled.error());
  auto text = compact_text(*settled);
  if (!text) return std::unexpected(text.error());
  return conn.run(kUpsertChatSummary, {*id, *text, chat_summary_time(*settled)});
}

Result<void> write_listed_summary(sqlite::Connection& conn, const json& summary) {
  auto id = chat_summary_id(summary);
  const json* last = member(summary, "last_message");
  const auto last_id = last != nullptr ? string_field(*last, "id") : std::nullopt;
  if (!id || id->empty() || !last_id) return write_chat_summary(conn, summary);
  auto cached = conn.first_text("SELECT id FROM messages WHERE id = ?1", {*last_id});
  if (!cached) return std::unexpected(cached.error());
  auto history = conn.first_text("SELECT id FROM messages WHERE chat_id = ?1 LIMIT 1", {*id});
  if (!history) return std::unexpected(history.error());
  auto stored = first_json(conn, "SELECT data FROM chat_summaries WHERE id = ?1", {*id});
  if (!stored) return std::unexpected(stored.error());
  if (!*cached && *history && *stored && (*stored)->is_object()) {
    json kept = summary;
    for (const char* key : {"last_message", "unread_count"}) {
      if (const json* held = member(**stored, key)) kept[key] = *held;
      else kept.erase(key);
    }
    return write_chat_summary(conn, kept);
  }
  if (auto written = write_message(conn, *last, std::nullopt); !written) return written;
  return write_chat_summary(conn, summary);
}

Result<void> drop_unlisted_summaries(sqlite::Connection& conn, const json& summaries) {
  json ids = json::array();
  for (const json& summary : summaries) {
    if (auto id = chat_summary_id(summary)) ids.push_back(std::move(*id));
  }
  auto text = compact_text(ids);
  if (!text) return std::unexpected(text.error());
  return conn.run("DELETE FROM chat_summaries WHERE id NOT IN (SELECT value FROM json_each(?1))", {*text});
}

Result<bool> is_deleted_message(sqlite::Connection& conn, std::string_view id) {
  auto found = conn.first_text("SELECT id FROM deleted_messages WHERE id = ?1", {id});
  if (!found) return std::unexpected(found.error());
  return found->has_value();
}

Result<void> write_message(sqlite::Connection& conn, const json& message,
                           std::optional<std::string_view> send_status) {
  auto id = string_field(message, "id");
  auto chat_id = string_field(message, "chat_id");
  if (!id || !chat_id || id->empty() || chat_id->empty()) return {};
  const std::string status = send_status ? std::string(*send_status)
                                         : string_field(message, "send_status").value_or("sent");
  auto text = compact_text(message);
  if (!text) return std::unexpected(text.error());
  return conn.run(kUpsertMessage, {*id, *chat_id, *text, string_field(message, "created_at").value_or(""),
                                   sqlite::optional_text(string_field(message, "local_id")), status});
}

Result<void> write_read_receipts(sqlite::Connection& conn, const json& receipts) {
  if (!receipts.is_array()) return {};
  for (const json& receipt : receipts) {
    if (auto marked = write_read_receipt(conn, receipt); !marked) return marked;
  }
  return {};
}

Result<void> write_drafts(sqlite::Connection& conn, const json& drafts) {
  if (!drafts.is_array()) return {};
  for (const json& draft : drafts) {
    auto chat_id = string_field(draft, "chat_id").value_or("");
    if (chat_id.empty()) continue;
    auto stored = conn.run(kUpsertDraft, {chat_id, string_field(draft, "text").value_or(""),
                                          string_field(draft, "updated_at").value_or("")});
    if (!stored) return stored;
  }
  return {};
}

}  // namespace korvallin::cache
