#include "core/cache/snapshot.hpp"

#include "core/cache/json_text.hpp"

namespace korvallin::cache {
namespace {

using nlohmann::json;

Result<json> kv_or(const LocalStore& store, std::string_view key, json fallback) {
  auto value = store.kv_get(key);
  if (!value) return std::unexpected(value.error());
  return value->value_or(std::move(fallback));
}

// The member `name` of the key-value entry `key`, or the fallback.
Result<json> kv_member_or(const LocalStore& store, std::string_view key, std::string_view name, json fallback) {
  auto value = store.kv_get(key);
  if (!value) return std::unexpected(value.error());
  const json* inner = *value ? member(**value, name) : nullptr;
  return inner ? *inner : fallback;
}

// The chats array as JSON text.
Result<std::string> snapshot_chats(const LocalStore& store) {
  auto rows = store.list_chat_summary_texts();
  if (!rows) return std::unexpected(rows.error());
  if (!rows->empty()) {
    std::size_t size = 2;
    for (const auto& row : *rows) size += row.size() + 1;
    std::string text = "[";
    text.reserve(size);
    for (const auto& row : *rows) text.append(text.size() > 1 ? "," : "").append(row);
    text.append("]");
    return text;
  }
  auto wrapped = kv_member_or(store, "chats", "chats", json::array());
  if (!wrapped) return std::unexpected(wrapped.error());
  return compact_text(wrapped->is_array() ? *wrapped : json::array());
}

Result<json> snapshot_drafts(const LocalStore& store) {
  auto rows = store.list_drafts();
  if (!rows) return std::unexpected(rows.error());
  if (!rows->empty()) return json(std::move(*rows));
  return kv_or(store, "drafts", json::array());
}

}  // namespace

Result<std::string> local_snapshot_text(const LocalStore& store) {
  auto profile = kv_or(store, "profile", nullptr);
  if (!profile) return std::unexpected(profile.error());
  auto settings = kv_or(store, "settings", nullptr);
  if (!settings) return std::unexpected(settings.error());
  auto chats = snapshot_chats(store);
  if (!chats) return chats;
  auto contacts = kv_member_or(store, "contacts", "contacts", json::array());
  if (!contacts) return std::unexpected(contacts.error());
  auto blocks = kv_or(store, "blocks", json::array());
  if (!blocks) return std::unexpected(blocks.error());
  auto drafts = snapshot_drafts(store);
  if (!drafts) return std::unexpected(drafts.error());
  auto cursor = store.kv_get_text("sync_cursor");
  if (!cursor) return std::unexpected(cursor.error());
  auto rest = compact_text(json{
      {"profile", std::move(*profile)}, {"settings", std::move(*settings)}, {"contacts", std::move(*contacts)},
      {"blocks", std::move(*blocks)},   {"drafts", std::move(*drafts)},     {"messages", json::array()},
      {"reads", json::array()},         {"cursor", cursor->value_or("")},   {"offline", true},
  });
  if (!rest) return rest;
  // The chats lead; the other members follow in the order the writer gave them.
  std::string text = "{\"chats\":";
  text.reserve(text.size() + chats->size() + rest->size());
  text.append(*chats).append(",").append(std::string_view(*rest).substr(1));
  return text;
}

Result<json> local_snapshot(const LocalStore& store) {
  auto text = local_snapshot_text(store);
  if (!text) return std::unexpected(text.error());
  return parse_text(*text);
}

}  // namespace korvallin::cache
