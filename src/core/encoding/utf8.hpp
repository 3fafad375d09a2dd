// Whether bytes are well-formed UTF-8, and cutting UTF-8 text between characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvallin::encoding {

bool is_valid_utf8(std::string_view text);

// The longest prefix of at most `max_bytes` bytes that does not end inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace korvallin::encoding
