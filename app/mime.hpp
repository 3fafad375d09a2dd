// Media types of embedded files, by extension.
#pragma once

#include <string_view>

namespace korvallin::app {

// The type of `key` by its extension (any case); unknown kinds are application/octet-stream.
std::string_view mime_type(std::string_view key);

}  // namespace korvallin::app
