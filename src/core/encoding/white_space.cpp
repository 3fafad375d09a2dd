#include "core/encoding/white_space.hpp"

#include <cstdint>
#include <optional>

namespace korvallin::encoding {
namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The length of the White_Space character at `at`, or 0 for anything else.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || at + length > text.size()) return 0;
  std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  return is_white_space(cp) ? length : 0;
}

}  // namespace

bool is_blank(std::string_view utf8) { return trim_white_space(utf8).empty(); }

std::string_view trim_white_space(std::string_view utf8) {
  const auto words = split_white_space(utf8);
  if (words.empty()) return utf8.substr(0, 0);
  const char* begin = words.front().data();
  const char* end = words.back().data() + words.back().size();
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    if (const std::size_t space = white_space_at(utf8, at); space > 0) {
      if (at > start) words.push_back(utf8.substr(start, at - start));
      at += space;
      start = at;
    } else {
      ++at;
    }
  }
  if (at > start) words.push_back(utf8.substr(start, at - start));
  return words;
}

}  // namespace korvallin::encoding
