// Turns a request path into the key of the embedded file it asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvallin::app {

// Decodes every "%XX"; nullopt on a "%" without two hex digits after it.
std::optional<std::string> percent_decode(std::string_view text);

// Query and fragment are cut off, one trailing "/" dropped, the rest percent-decoded and led by
// "/"; the empty path is "/index.html". Nullopt when the path can name no file: a malformed
// escape, a NUL byte or a ".." segment.
std::optional<std::string> requested_key(std::string_view url_path);

}  // namespace korvallin::app
