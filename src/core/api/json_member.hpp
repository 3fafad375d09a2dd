// Reading members of generic server values without exceptions. Any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvallin::api {

// The member `key` of an object, or nullptr when `value` is no object or lacks it.
inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// The member's text when it is a JSON string, else "".
inline std::string string_member(const nlohmann::json& value, std::string_view key) {
  const auto* found = member(value, key);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace korvallin::api
