#include "core/api/blank_text.hpp"

#include <cstdint>
#include <optional>

namespace korvallin::api {
namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Decodes the code point at the front of `text` and drops it; nullopt when malformed.
std::optional<std::uint32_t> next_code_point(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > text.size()) return std::nullopt;
  std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  text.remove_prefix(length);
  return cp;
}

}  // namespace

bool is_blank(std::string_view utf8) {
  while (!utf8.empty()) {
    const auto cp = next_code_point(utf8);
    if (!cp || !is_white_space(*cp)) return false;
  }
  return true;
}

void add_unless_blank(nlohmann::json& body, const char* key, const std::optional<std::string>& value) {
  if (value && !is_blank(*value)) body[key] = *value;
}

}  // namespace korvallin::api
