#include "core/cache/json_text.hpp"

#include "core/json/bounded_json.hpp"
namespace korvallin::cache {

Result<std::string> compact_text(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {  // invalid UTF-8 in a string
    return std::unexpected(AppError::serialization(e.what()));
  }
}

Result<nlohmann::json> parse_text(std::string_view text) {
  if (holds_raw_nul(text)) return std::unexpected(AppError::serialization("JSON text holds a raw NUL byte"));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(AppError::serialization(e.what()));
  }
}

bool is_json_text(std::string_view text) { return !holds_raw_nul(text) && nlohmann::json::accept(text); }

const nlohmann::json* member(const nlohmann::json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

std::optional<std::string> string_field(const nlohmann::json& record, std::string_view key) {
  const nlohmann::json* value = member(record, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace korvallin::cache
