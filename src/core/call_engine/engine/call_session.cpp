#include "core/call_engine/engine/call_session.hpp"

namespace korvallin::call_engine {
namespace {

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json source_or_null(const std::optional<MediaSource>& source) {
  return source ? Json(source_text(*source)) : Json(nullptr);
}

}  // namespace

CallSession new_session(std::string id, CallPeer peer, CallDirection direction, CallKind kind) {
  CallSession session;
  session.id = std::move(id);
  session.peer = std::move(peer);
  session.state = direction == CallDirection::outgoing ? CallState::outgoing : CallState::incoming;
  session.direction = direction;
  session.kind = kind;
  return session;
}

MediaPeer* CallSession::peer_of(const std::string& user_id) const {
  const auto found = peers.find(user_id);
  return found == peers.end() ? nullptr : found->second.get();
}

Json media_state_view(const CallSession& session) {
  const bool video = session.local_video_source.has_value() || session.remote_video;
  Json out = Json::object();
  out["hasLocalVideo"] = session.local_video_source.has_value();
  out["hasRemoteVideo"] = session.remote_video;
  out["localVideoSource"] = source_or_null(session.local_video_source);
  out["remoteVideoSource"] = source_or_null(session.remote_video_source);
  out["callKind"] = kind_text(video ? CallKind::video : session.kind);
  return out;
}

Json session_snapshot(const CallSession& session) {
  Json peer = Json::object();
  peer["id"] = session.peer.id;
  peer["username"] = session.peer.username;
  peer["display_name"] = or_null(session.peer.display_name);
  Json out = Json::object();
  out["id"] = session.id;
  out["peer"] = std::move(peer);
  out["state"] = state_text(session.state);
  out["direction"] = direction_text(session.direction);
  out["muted"] = session.muted;
  out["speaker"] = session.speaker;
  out["started_at"] = or_null(session.started_at);
  out["media"] = media_state_view(session);
  return out;
}

}  // namespace korvallin::call_engine
