// A remote candidate line checked before it reaches the stack, which would drop a bad one
// without a word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvallin::call_engine {

// "candidate:{foundation} {component} {udp|tcp} {priority} {address} {port} typ {type} ..." with
// or without the "candidate:" (or "a=candidate:") in front; answers the line starting with
// "candidate:", or none when it does not read.
std::optional<std::string> normalized_candidate_line(std::string_view line);

}  // namespace korvallin::call_engine
