// Reading JSON from outside the process (server replies, realtime frames, bridge messages).
// A value nested deeper than the limit is refused before it is built: writing or freeing such a
// value recurses once per level and would end the process. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace korvallin {

struct JsonLimits {
  std::size_t max_depth = 256;
  std::size_t max_bytes = std::size_t{64} << 20;
};

// Exactly one JSON value (surrounding whitespace allowed); Serialization with the reason for
// text that is not JSON, too large or nested deeper than `limits.max_depth` arrays and objects.
Result<nlohmann::json> parse_bounded_json(std::string_view text, const JsonLimits& limits = {});

// The deepest nesting of arrays and objects in `text`, strings skipped; stops counting once
// `stop_at` is passed. Does not check that the text is JSON.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop_at);

}  // namespace korvallin
