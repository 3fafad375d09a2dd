// Whether a text holds only Unicode White_Space. Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvallin::api {

// True for "" and for UTF-8 text made only of White_Space characters (U+0020, U+00A0,
// U+3000, ...); malformed UTF-8 counts as content.
bool is_blank(std::string_view utf8);

// Sets body[key] only for a value with content; the text is sent untrimmed.
void add_unless_blank(nlohmann::json& body, const char* key, const std::optional<std::string>& value);

}  // namespace korvallin::api
