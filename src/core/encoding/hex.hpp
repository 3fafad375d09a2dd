// Hexadecimal text of byte strings: written lower case, read in either case.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvallin::encoding {

std::string hex_encode(std::span<const std::uint8_t> bytes);

// The error is a short English reason: an odd length or a character that is not a digit.
std::expected<std::vector<std::uint8_t>, std::string> hex_decode(std::string_view text);

}  // namespace korvallin::encoding
