// Reads the JSON text of one bridge message into a value, refusing what the plain reader would let
// through, and quickly where the page sends binary data as arrays of byte values.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvallin::shell {

inline constexpr std::size_t kMaxBridgeDepth = 256;

// One pass over the text. Refused, with the problem as a phrase ("is not valid JSON", "repeats the
// member \"x\"", "is nested too deeply"): anything that is not one JSON value (a raw NUL byte
// included), an object naming a member twice, nesting deeper than kMaxBridgeDepth. The value
// equals what nlohmann::json::parse gives for the same text.
std::expected<nlohmann::json, std::string> read_bridge_json(std::string_view text);

}  // namespace korvallin::shell
