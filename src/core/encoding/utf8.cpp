#include "core/encoding/utf8.hpp"

#include <nlohmann/json.hpp>

namespace korvallin::encoding {

bool is_valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(text).dump();  // the JSON writer rejects malformed UTF-8
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a continuation byte
  return text.substr(0, cut);
}

}  // namespace korvallin::encoding
