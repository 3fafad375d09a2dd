// The current call: its party, state, flags, video state and media peers, and the JSON forms in
// which it is shown outside the engine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/call_engine/engine/call_state.hpp"
#include "core/call_engine/media/media_peer.hpp"
#include "core/call_engine/signaling/signal_payload.hpp"

namespace korvallin::call_engine {

struct CallPeer {
  std::string id;
  std::string username;
  std::optional<std::string> display_name;
};

struct CallSession {
  std::string id;
  CallPeer peer;
  CallState state = CallState::idle;
  CallDirection direction = CallDirection::outgoing;
  bool muted = false;
  bool speaker = true;
  std::optional<std::int64_t> started_at;
  CallKind kind = CallKind::voice;
  std::optional<std::string> input_device_id;
  std::optional<std::string> output_device_id;
  std::optional<MediaSource> local_video_source;
  bool remote_video = false;
  std::optional<MediaSource> remote_video_source;
  // The call's media peers by user id; one, under peer.id, once it exists.
  std::map<std::string, std::unique_ptr<MediaPeer>> peers;

  MediaPeer* peer_of(const std::string& user_id) const;
};

// A new call in "outgoing" or "incoming" by its direction; every other field as at creation.
CallSession new_session(std::string id, CallPeer peer, CallDirection direction, CallKind kind);

// {"hasLocalVideo", "hasRemoteVideo", "localVideoSource", "remoteVideoSource", "callKind"}.
Json media_state_view(const CallSession& session);
// {"id", "peer": {"id", "username", "display_name"}, "state", "direction", "muted", "speaker",
// "started_at", "media"}.
Json session_snapshot(const CallSession& session);

}  // namespace korvallin::call_engine
