// Random edits of valid inputs for the readers' fuzz tests. Each reader must answer every edit with
// a value or an error, and never read outside its input (the sanitizer build checks that). The
// seed is fixed, so a failure repeats; KORVALLIN_FUZZ_CASES sets the case count for longer runs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <string_view>

namespace korvallin::testing {

inline std::size_t fuzz_case_count(std::size_t brief) {
  const char* text = std::getenv("KORVALLIN_FUZZ_CASES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : brief;
}

// One to four edits of `input` (a string or a byte vector): any byte, one bit, cut short, a byte
// put in, or one of `tokens` (pieces of the input's own syntax) put in.
template <class Bytes>
Bytes mutate(Bytes input, std::mt19937_64& rng, std::span<const std::string_view> tokens = {}) {
  using Byte = typename Bytes::value_type;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !input.empty(); ++e) {
    const std::size_t at = rng() % input.size();
    const auto where = input.begin() + static_cast<std::ptrdiff_t>(at);
    switch (rng() % (tokens.empty() ? 4 : 5)) {
      case 0: input[at] = static_cast<Byte>(rng()); break;
      case 1: input[at] = static_cast<Byte>(input[at] ^ (1u << (rng() % 8))); break;
      case 2: input.resize(at); break;
      case 3: input.insert(where, static_cast<Byte>(rng())); break;
      default: {
        const std::string_view token = tokens[rng() % tokens.size()];
        input.insert(where, token.begin(), token.end());
        break;
      }
    }
  }
  return input;
}

}  // namespace korvallin::testing
