#include "core/secure/tokens.hpp"

#include <set>

#include "core/json/bounded_json.hpp"

namespace korvallin {
namespace {

using nlohmann::json;

std::optional<std::string> string_member(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<std::string> tokens_to_json(const Tokens& tokens) {
  Json record = Json::object();
  record["access_token"] = tokens.access_token;
  record["refresh_token"] = tokens.refresh_token;
  try {
    return record.dump();
  } catch (const json::exception& e) {
    return std::unexpected(AppError::serialization(e.what()));
  }
}

std::optional<Tokens> tokens_from_json(std::string_view text) {
  if (holds_raw_nul(text)) return std::nullopt;
  // The parser keeps the last of repeated keys without a word, so they are caught here.
  std::set<std::string> top_level_keys;
  bool repeated_key = false;
  const json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 &&
        !top_level_keys.insert(parsed.get<std::string>()).second) {
      repeated_key = true;
    }
    return true;
  };
  const json object = json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/false);
  if (repeated_key || !object.is_object()) return std::nullopt;
  std::optional<std::string> access = string_member(object, "access_token");
  std::optional<std::string> refresh = string_member(object, "refresh_token");
  if (!access || !refresh) return std::nullopt;
  return Tokens{std::move(*access), std::move(*refresh)};
}

}  // namespace korvallin
