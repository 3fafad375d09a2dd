// Serves files of the media cache to the page, confined to that directory, with byte ranges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/http_response.hpp"

namespace korvallin::shell {

// The URL path under which the page loads a media-cache file (followed by the percent-encoded absolute path).
inline constexpr std::string_view kMediaPathPrefix = "/__media/";
// One answer carries at most this many bytes (it travels base64-encoded in one DevTools message):
// longer ranges are cut to it, and a larger file asked for whole gets its first chunk as a 206.
inline constexpr std::uint64_t kMaxMediaChunk = 4 * 1024 * 1024;

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
struct WholeFile {};
struct Unsatisfiable {};
// A single "bytes=" range of a Range header against a file of `size` bytes, clipped to kMaxMediaChunk.
std::variant<WholeFile, ByteRange, Unsatisfiable> parse_byte_range(std::optional<std::string_view> header,
                                                                   std::uint64_t size);

// Answers a GET of `encoded_path` (the part after kMediaPathPrefix). Serves only regular
// files inside `media_root`, after resolving symbolic links.
HttpResponse serve_media_file(const std::filesystem::path& media_root, std::string_view encoded_path,
                              std::optional<std::string_view> range_header);

}  // namespace korvallin::shell
