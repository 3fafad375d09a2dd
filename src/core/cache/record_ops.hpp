// Writes and reads of the key-value and record tables on a connection the caller has locked.
// Private to the cache module: LocalStore's methods and its sync transaction share them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/cache/sqlite_connection.hpp"
#include "error.hpp"

namespace korvallin::cache {

// Column 0 of the first row parsed as JSON, or none when there is no row.
Result<std::optional<nlohmann::json>> first_json(sqlite::Connection& conn, std::string_view sql,
                                                 std::initializer_list<sqlite::Param> params);

Result<std::optional<std::string>> read_kv(sqlite::Connection& conn, std::string_view key);
Result<void> write_kv(sqlite::Connection& conn, std::string_view key, std::string_view text);

Result<std::optional<nlohmann::json>> read_user(sqlite::Connection& conn, std::string_view id);
Result<void> write_user(sqlite::Connection& conn, const nlohmann::json& user);
// A summary whose last message is deleted is stored with the newest message still cached, else without one.
Result<void> write_chat_summary(sqlite::Connection& conn, const nlohmann::json& summary);
// A summary of a whole chat list, with its last message. One whose last message the store lacks, of a chat
// whose history it holds, keeps the stored last message and unread count: those move with the messages
// they speak of (a sync, an event), so no kill between the two leaves a summary ahead of its chat.
Result<void> write_listed_summary(sqlite::Connection& conn, const nlohmann::json& summary);
// The chats a whole list no longer names: gone on the server, or no longer this user's.
Result<void> drop_unlisted_summaries(sqlite::Connection& conn, const nlohmann::json& summaries);
// Stores nothing for a deleted id; an older edit never replaces a newer one.
Result<void> write_message(sqlite::Connection& conn, const nlohmann::json& message,
                           std::optional<std::string_view> send_status);
// True when the id has a tombstone: deleted for everyone, or for this user on this device.
Result<bool> is_deleted_message(sqlite::Connection& conn, std::string_view id);
Result<void> write_read_receipts(sqlite::Connection& conn, const nlohmann::json& receipts);
// A known send status for a cached message; one of "sent", "delivered", "read" never moves it back. Answers the
// row as written, or none when there is no row, the status is unknown or it would go back.
Result<std::optional<nlohmann::json>> write_send_status(sqlite::Connection& conn, std::string_view id,
                                                        std::string_view status);
Result<void> write_drafts(sqlite::Connection& conn, const nlohmann::json& drafts);

}  // namespace korvallin::cache
