// Whether a text holds only Unicode White_Space. Pure function; any thread.
#pragma once

#include <string_view>

namespace korvallin::api {

// True for "" and for UTF-8 text made only of White_Space characters (U+0020, U+00A0,
// U+3000, ...); malformed UTF-8 counts as content.
bool is_blank(std::string_view utf8);

}  // namespace korvallin::api
