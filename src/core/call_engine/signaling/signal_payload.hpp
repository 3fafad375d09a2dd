// What call signals carry: the incoming payload record and its reader, session descriptions and
// candidates inside it, the outgoing payload builders, and the drop rule for a late offer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/call_engine/engine/call_error.hpp"
#include "error.hpp"

namespace korvallin::call_engine {

enum class CallKind { voice, video };
enum class MediaSource { camera, screen };

std::string_view kind_text(CallKind kind);
std::string_view source_text(MediaSource source);

// An offer for a call closed less than this long ago is dropped.
constexpr std::int64_t kRecentlyClosedMs = 300000;

struct SignalPayload {
  std::string call_id;
  std::string from_user_id;
  std::optional<std::string> target_user_id;
  std::optional<std::string> call_kind;
  std::optional<Json> sdp;
  std::optional<Json> candidate;
  std::optional<bool> renegotiate;
  std::optional<std::string> client_platform;
  std::optional<bool> supports_screen_share;
  std::optional<std::string> media_source;
  std::optional<std::string> group_chat_id;

  // Video exactly when `call_kind` is "video".
  CallKind kind() const;
  // Screen exactly for "screen", camera for any other text, none when absent.
  std::optional<MediaSource> source() const;
};

// Reads an object by member name or an array by position (members in declaration order).
// Errors: "missing field `call_id`", "invalid type: integer `5`, expected a string",
// "invalid length 1, expected struct SignalPayload with 11 elements".
std::expected<SignalPayload, std::string> read_signal_payload(const Json& value);

struct SdpPayload {
  std::string type;
  std::string sdp;
};

// WebRtc "sdp payload is not an object", "sdp.type missing" or "sdp.sdp missing", in that order.
CallResult<SdpPayload> parse_sdp_payload(const Json& value);

// {"client_platform": "desktop", "supports_screen_share": true}.
Json capability_fields();
// {"sdp", "call_kind", "renegotiate", "media_source" (null when none), capability fields}.
Json sdp_signal_payload(const Json& description, CallKind kind, bool renegotiate, std::optional<MediaSource> source);

// An "ice" payload: {"candidate": {"candidate", "sdpMid", "sdpMLineIndex", "usernameFragment"}},
// null for each member the record lacks.
Json ice_signal_payload(const Json& candidate);

// True when `event_type` is exactly "call.offer" for the last closed call and less than
// kRecentlyClosedMs passed since (a clock that went back counts as recent).
bool is_stale_offer(std::string_view event_type, const SignalPayload& payload,
                    const std::optional<std::string>& last_closed_call_id, std::int64_t last_closed_at_ms,
                    std::int64_t now_ms);

}  // namespace korvallin::call_engine
