#include "core/cache/server_events.hpp"

#include <string>
#include <vector>

#include "core/cache/json_text.hpp"

namespace korvallin::cache {
namespace {

using nlohmann::json;

std::vector<std::string> text_list(const json* values) {
  std::vector<std::string> texts;
  if (values == nullptr || !values->is_array()) return texts;
  for (const auto& value : *values) {
    if (value.is_string()) texts.push_back(value.get<std::string>());
  }
  return texts;
}

}  // namespace

Result<void> apply_server_event(LocalStore& store, const json& event) {
  const auto type = string_field(event, "type");
  const json* payload = member(event, "payload");
  if (!type || payload == nullptr || !payload->is_object()) return {};
  const auto gen = store.generation();
  if (*type == "message.new") return store.apply_message(gen, *payload, true);
  if (*type == "message.edited" || *type == "message.reaction") return store.apply_message(gen, *payload, false);
  if (*type == "message.deleted") {
    return store.forget_message(gen, string_field(*payload, "chat_id").value_or(""),
                                string_field(*payload, "id").value_or(""));
  }
  if (*type == "message.read") {
    const auto chat_id = string_field(*payload, "chat_id");
    if (!chat_id) return {};
    return store.apply_reads(gen, *chat_id, text_list(member(*payload, "message_ids")),
                             string_field(*payload, "reader_id").value_or(""));
  }
  if (*type == "message.status") {
    return store.apply_status(gen, string_field(*payload, "message_id").value_or(""),
                              string_field(*payload, "send_status").value_or(""));
  }
  return {};
}

}  // namespace korvallin::cache
