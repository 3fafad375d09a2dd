// The engine's trace: one "call_engine_log" event per step, with short summaries that stand for
// a session description or an ICE candidate instead of copying it whole. Nothing is kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "error.hpp"

namespace korvallin::call_engine {

// Sends one event to the page; a throwing sink is ignored by every caller here.
using EventSink = std::function<void(std::string_view event, const Json& payload)>;

// Unix milliseconds of `at`; 0 for a time before 1970.
std::int64_t unix_ms(std::chrono::system_clock::time_point at);
std::int64_t unix_ms_now();

// The first `count` code points of a UTF-8 text, never splitting a character.
std::string first_code_points(std::string_view text, std::size_t count);

// {"type", "sdp_chars", "has_audio", "has_video", "sdp_preview"} of a description value.
Json sdp_summary(const Json& description);
// {"chars", "preview", "sdpMid", "sdpMLineIndex", "is_host", "is_srflx", "is_relay"} of a
// candidate object; the flags and previews only for a bare line; null, booleans, numbers and
// arrays are answered as they are.
Json candidate_summary(const Json& candidate);

// {"stage", "message", "detail", "ts_ms"} sent as "call_engine_log"; `detail` null when none.
void emit_call_trace(const EventSink& emit, std::string_view stage, std::string_view message, Json detail = nullptr);
// The detail is the object of the pairs in order (a later name replaces an earlier); {} without pairs.
void emit_call_trace_pairs(const EventSink& emit, std::string_view stage, std::string_view message,
                           std::initializer_list<std::pair<std::string_view, Json>> pairs);

// Sends an event and swallows a failure to deliver it.
void emit_quietly(const EventSink& emit, std::string_view event, const Json& payload);

}  // namespace korvallin::call_engine
