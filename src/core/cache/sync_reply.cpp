// LocalStore's side of a full sync: one reply written in one transaction.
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

Result<void> write_chats(sqlite::Connection& conn, const json& chats) {
  for (const json& summary : chats) {
    if (auto stored = write_chat_summary(conn, summary); !stored) return stored;
    const json* last = present(summary, "last_message");
    if (last == nullptr) continue;
    if (auto stored = write_message(conn, *last, std::nullopt); !stored) return stored;
  }
  return {};
}

Result<void> write_messages(sqlite::Connection& conn, const json& messages) {
  for (const json& message : messages) {
    if (auto stored = write_message(conn, message, std::nullopt); !stored) return stored;
  }
  return {};
}

Result<void> write_records(sqlite::Connection& conn, const json& reply) {
  if (auto stored = write_chats(conn, array_member(reply, "chats")); !stored) return stored;
  if (auto stored = write_messages(conn, array_member(reply, "messages")); !stored) return stored;
  if (auto stored = write_read_receipts(conn, array_member(reply, "reads")); !stored) return stored;
  return write_drafts(conn, array_member(reply, "drafts"));
}

// The cursor goes last: a reply whose data is not all written never moves it.
Result<void> write_reply(sqlite::Connection& conn, const json& reply) {
  if (auto stored = write_sections(conn, reply); !stored) return stored;
  if (auto stored = write_records(conn, reply); !stored) return stored;
  auto cursor = string_field(reply, "cursor");
  if (!cursor) return {};
  return write_kv(conn, "sync_cursor", *cursor);
}

}  // namespace

Result<void> LocalStore::store_sync_reply(StoreGeneration gen, const json& reply) {
  // One transaction: committing every row by itself costs a disk sync per statement.
  return impl_->write(gen, [&](sqlite::Connection& c) -> Result<void> {
    auto transaction = sqlite::Transaction::begin(c);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto written = write_reply(c, reply); !written) return written;
    return transaction->commit();
  });
}

}  // namespace korvallin::cache
