// Whether bytes are well-formed UTF-8.
#pragma once

#include <string_view>

namespace korvallin::encoding {

bool is_valid_utf8(std::string_view text);

}  // namespace korvallin::encoding
