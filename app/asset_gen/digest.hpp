// CSP hash sources of embedded scripts.
#pragma once

#include <string>
#include <string_view>

namespace korvallin::app::gen {

// "'sha256-<standard Base64 of the SHA-256 digest>'".
std::string sha256_source(std::string_view bytes);

}  // namespace korvallin::app::gen
