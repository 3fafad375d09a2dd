#include "core/json/bounded_json.hpp"

#include <fmt/format.h>

namespace korvallin {

std::size_t json_nesting_depth(std::string_view text, std::size_t stop_at) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        if (deepest > stop_at) return deepest;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

Result<nlohmann::json> parse_bounded_json(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return std::unexpected(AppError::serialization(fmt::format("JSON text larger than {} bytes", limits.max_bytes)));
  }
  if (holds_raw_nul(text)) return std::unexpected(AppError::serialization("JSON text holds a raw NUL byte"));
  if (json_nesting_depth(text, limits.max_depth) > limits.max_depth) {
    return std::unexpected(
        AppError::serialization(fmt::format("JSON nested deeper than {} levels", limits.max_depth)));
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(AppError::serialization(e.what()));
  }
}

}  // namespace korvallin
