// Reading unsigned 128-bit numbers from outside replies: an optional single leading "+", then
// digits of the base and nothing else. Pure functions; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace korvallin::wallet {

using Uint128 = unsigned __int128;

// The error is the reason: "cannot parse integer from empty string", "invalid digit found in
// string" or "number too large to fit in target type".
std::expected<Uint128, std::string> parse_uint128(std::string_view text, unsigned base = 10);

// Adds without wrapping: the sum stops at the largest value.
inline Uint128 saturating_add(Uint128 a, Uint128 b) { return a + b < a ? ~Uint128{0} : a + b; }

}  // namespace korvallin::wallet
