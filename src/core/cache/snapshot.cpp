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

Result<json> snapshot_chats(const LocalStore& store) {
  auto rows = store.list_chat_summaries();
  if (!rows) return std::unexpected(rows.error());
  if (!rows->empty()) return json(std::move(*rows));
  auto wrapped = kv_member_or(store, "chats", "chats", json::array());
  if (!wrapped) return wrapped;
  return wrapped->is_array() ? std::move(*wrapped) : json::array();
}

Result<json> snapshot_drafts(const LocalStore& store) {
  auto rows = store.list_drafts();
  if (!rows) return std::unexpected(rows.error());
  if (!rows->empty()) return json(std::move(*rows));
  return kv_or(store, "drafts", json::array());
}

}  // namespace

Result<json> local_snapshot(const LocalStore& store) {
  auto profile = kv_or(store, "profile", nullptr);
  if (!profile) return profile;
  auto settings = kv_or(store, "settings", nullptr);
  if (!settings) return settings;
  auto chats = snapshot_chats(store);
  if (!chats) return chats;
  auto contacts = kv_member_or(store, "contacts", "contacts", json::array());
  if (!contacts) return contacts;
  auto blocks = kv_or(store, "blocks", json::array());
  if (!blocks) return blocks;
  auto drafts = snapshot_drafts(store);
  if (!drafts) return drafts;
  auto cursor = store.kv_get_text("sync_cursor");
  if (!cursor) return std::unexpected(cursor.error());
  return json{
      {"profile", std::move(*profile)}, {"settings", std::move(*settings)}, {"chats", std::move(*chats)},
      {"contacts", std::move(*contacts)}, {"blocks", std::move(*blocks)}, {"drafts", std::move(*drafts)},
      {"messages", json::array()},       {"reads", json::array()},          {"cursor", cursor->value_or("")},
      {"offline", true},
  };
}

}  // namespace korvallin::cache
