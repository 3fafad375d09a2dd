// Base64 (RFC 4648, padded) for bodies and binary payloads that travel inside JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace korvallin::shell {

std::string base64_encode(std::string_view bytes);
// Empty when the text is not padded base64.
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace korvallin::shell
