// Unicode White_Space in UTF-8 text: trimming and splitting. Malformed UTF-8 counts as
// content, never as a separator.
#pragma once

#include <string_view>
#include <vector>

namespace korvallin::encoding {

bool is_blank(std::string_view utf8);
std::string_view trim_white_space(std::string_view utf8);
// The non-empty runs between White_Space characters.
std::vector<std::string_view> split_white_space(std::string_view utf8);

}  // namespace korvallin::encoding
