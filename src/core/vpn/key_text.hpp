// WireGuard keys as text: standard Base64, padded and canonical.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace korvallin::vpn {

std::string encode_key_text(std::string_view bytes);

// Strict: padding present, no other characters, zero trailing bits. The error is a short
// description of the fault.
std::expected<std::string, std::string> decode_key_text(std::string_view text);

}  // namespace korvallin::vpn
