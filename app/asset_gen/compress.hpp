// Brotli compression of embedded files.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace korvallin::app::gen {

// One complete Brotli stream of `bytes`, declaring a 4 MiB (22-bit) window.
std::expected<std::string, std::string> brotli_compress(std::string_view bytes);

}  // namespace korvallin::app::gen
