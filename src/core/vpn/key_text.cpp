#include "core/vpn/key_text.hpp"

#include "core/encoding/base64.hpp"

namespace korvallin::vpn {

std::string encode_key_text(std::string_view bytes) { return encoding::base64_encode(bytes); }

std::expected<std::string, std::string> decode_key_text(std::string_view text) {
  auto bytes = encoding::base64_decode(text);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace korvallin::vpn
