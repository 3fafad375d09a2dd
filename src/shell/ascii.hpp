// ASCII case folding for schemes, key names and other protocol words.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace korvallin::shell {

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace korvallin::shell
