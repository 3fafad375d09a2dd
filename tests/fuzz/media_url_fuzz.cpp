// The media URL and Content-Type readers. The input's first line is the server's base URL, the rest
// the media URL; the whole input is also read as a Content-Type value. An accepted URL is the base
// (trailing "/" removed) followed by a path in "/uploads/" that names no other server path (no dot
// segment, percent-encoded or not, and no backslash, before its query), and its cache file lies
// directly in the cache folder. A media type read is a non-empty plain type with no parameter and no
// blank at its ends, and a type guessed from a name is one of the known ones.
#include <algorithm>
#include <array>
#include <string>

#include "core/media/media_fetch.hpp"
#include "core/media/media_url.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace korvallin::media;
using korvallin::fuzz::require;

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

bool dot_segment(std::string_view segment) {
  const auto s = lower(segment);
  for (std::string_view dots : {".", "%2e", "..", ".%2e", "%2e.", "%2e%2e"}) {
    if (s == dots) return true;
  }
  return false;
}

void check_url(std::string_view base_url, std::string_view url) {
  const auto resolved = resolve_media_url(base_url, url);
  if (!resolved) return;
  std::string base(base_url);
  while (base.ends_with('/')) base.pop_back();
  require(resolved->starts_with(base + "/uploads/"), "the base, then a path in /uploads/");
  const std::string_view rest = std::string_view(*resolved).substr(base.size());
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  require(path.find('\\') == std::string_view::npos, "no backslash in the path");
  for (std::size_t from = 1; from <= path.size();) {
    const auto end = std::min(path.find('/', from), path.size());
    require(!dot_segment(path.substr(from, end - from)), "no dot segment in the path");
    from = end + 1;
  }
  const std::filesystem::path cache = "/cache/media";
  const auto file = media_cache_path(cache, *resolved);
  require(file.parent_path() == cache && file.filename() != ".." && file.filename() != ".",
          "the cache file lies directly in the cache folder");
}

void check_type(std::string_view value) {
  if (const auto type = media_type_of(value)) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    require(!type->empty() && !blank(type->front()) && !blank(type->back()), "a type without blanks at its ends");
    require(type->find(';') == std::string::npos, "no parameter in the type");
    require(std::ranges::all_of(*type, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); }),
            "only tabs and visible ASCII");
  }
  static constexpr std::array<std::string_view, 11> kKnown = {
      "image/jpeg", "image/png", "image/webp", "image/gif", "video/mp4", "video/webm", "video/quicktime",
      "audio/mpeg", "audio/mp4", "audio/aac", "audio/ogg"};
  const auto guessed = guess_media_mime(value);
  require(guessed == "application/octet-stream" || std::ranges::find(kKnown, guessed) != kKnown.end(),
          "a guessed type is a known one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = korvallin::fuzz::as_text(data, size);
  const auto line = text.find('\n');
  if (line != std::string_view::npos) check_url(text.substr(0, line), text.substr(line + 1));
  check_url("http://127.0.0.1:8080/", text);
  check_type(text);
  return 0;
}
