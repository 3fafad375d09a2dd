#include "core/cache/outbox_item.hpp"

namespace korvallin::cache {

Json OutboxItem::to_json() const {
  Json j = Json::object();
  j["local_id"] = local_id;
  j["chat_id"] = chat_id;
  j["text"] = text;
  j["reply_to_id"] = reply_to_id ? Json(*reply_to_id) : Json(nullptr);
  j["created_at"] = created_at;
  j["status"] = status;
  return j;
}

}  // namespace korvallin::cache
