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

// nlohmann's reader takes a raw NUL byte for the end of the text and ignores whatever follows it.
// JSON never holds one (a string writes it as \u0000), so every reader of outside text refuses it.
inline bool holds_raw_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Exactly one JSON value (surrounding whitespace allowed); Serialization with the reason for
// text that is not JSON (a raw NUL byte included), too large or nested deeper than
// `limits.max_depth` arrays and objects.
Result<nlohmann::json> parse_bounded_json(std::string_view text, const JsonLimits& limits = {});

// The deepest nesting of arrays and objects in `text`, strings skipped; stops counting once
// `stop_at` is passed. Does not check that the text is JSON.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop_at);

}  // namespace korvallin
