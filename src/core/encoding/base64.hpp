// Base64 (RFC 4648) in both alphabets. Decoding is strict: one alphabet, the padding the
// caller asks for, and no set bits after the last byte, so every byte string has exactly
// one accepted text.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvallin::encoding {

enum class Base64Alphabet : std::uint8_t { kStandard, kUrlSafe };  // "+/" or "-_"
enum class Base64Padding : std::uint8_t { kPadded, kUnpadded };

struct Base64Form {
  Base64Alphabet alphabet = Base64Alphabet::kStandard;
  Base64Padding padding = Base64Padding::kPadded;
};

inline constexpr Base64Form kBase64Url{Base64Alphabet::kUrlSafe, Base64Padding::kUnpadded};

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Form form = {});
std::string base64_encode(std::string_view bytes, Base64Form form = {});

// The error is a short English reason, fit to follow a caller's "...: ".
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text, Base64Form form = {});

}  // namespace korvallin::encoding
