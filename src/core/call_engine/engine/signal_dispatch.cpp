#include "core/call_engine/engine/signal_dispatch.hpp"

#include <vector>

#include <fmt/format.h>

#include "core/call_engine/signaling/send_signal.hpp"

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

using Outcome = asio::awaitable<CallResult<void>>;

constexpr std::size_t kMaxQueuedCandidateBytes = 4096;  // a real candidate record is a few hundred

CallResult<void> done() { return {}; }
std::unexpected<CallEngineError> failed(CallEngineError e) { return std::unexpected(std::move(e)); }

Json or_null(const std::optional<CallSession>& session, auto field) {
  return session ? Json(field(*session)) : Json(nullptr);
}

// The session's own party and call: the only sender whose signals may change it.
bool from_session_party(const CallEngineState& st, const SignalPayload& p) {
  return st.session && st.session->id == p.call_id && st.session->peer.id == p.from_user_id;
}

// Candidates of (call, sender) that waited for the remote description, added in arrival order;
// the first failure ends it.
asio::awaitable<CallResult<void>> add_queued(MediaPeer& peer, const std::vector<Json>& queued) {
  for (const auto& candidate : queued) {
    auto added = co_await add_remote_candidate(peer, candidate);
    if (!added) co_return added;
  }
  co_return done();
}

asio::awaitable<CallResult<void>> drain_queued(CallEngine& engine, MediaPeer& peer, const std::string& call_id,
                                               const std::string& sender) {
  const auto queued = engine.state().queued_candidates.take(call_id, sender);
  co_return co_await add_queued(peer, queued);
}

Outcome open_incoming(CallEngine& engine, const SignalPayload& p, const std::optional<CallPeer>& caller) {
  const auto& emit = engine.emit();
  if (!caller) co_return failed(CallEngineError::signaling("unknown caller " + p.from_user_id));
  const CallKind kind = p.kind();
  emit_call_trace_pairs(emit, "engine.offer", "create incoming session",
                        {{"call_id", p.call_id},
                         {"peer_id", caller->id},
                         {"peer_username", caller->username},
                         {"kind", kind_text(kind)},
                         {"has_sdp", p.sdp.has_value()}});
  auto session = new_session(p.call_id, *caller, CallDirection::incoming, kind);
  auto options = engine.peer_options(p.call_id, session.muted);
  auto made = co_await engine.media().create_media_peer(std::move(options));
  if (!made) {
    emit_call_trace_pairs(emit, "engine.offer", "FAIL create_media_peer", {{"error", made.error().display()}});
    co_return failed(made.error());
  }
  auto peer = std::move(*made);
  if (p.sdp) {
    emit_call_trace(emit, "engine.offer", "prepare_incoming_offer", sdp_summary(*p.sdp));
    auto applied = co_await apply_remote_description(*peer, *p.sdp);
    if (!applied) co_return applied;
    auto drained = co_await drain_queued(engine, *peer, p.call_id, p.from_user_id);
    if (!drained) co_return drained;
  }
  session.peers.emplace(caller->id, std::move(peer));
  engine.state().session = std::move(session);
  publish_call_session(engine);
  emit_call_trace(emit, "engine.offer", "session=incoming ringing");
  co_return done();
}

// An offer for the current call without the renegotiation flag: a ringing call takes its SDP.
Outcome update_same_call(CallEngine& engine, const SignalPayload& p) {
  auto& session = *engine.state().session;
  if (session.state != CallState::incoming) {
    emit_call_trace_pairs(engine.emit(), "engine.offer", "same-call offer ignored (call not ringing)",
                          {{"call_id", p.call_id}, {"state", state_text(session.state)}});
    co_return done();
  }
  emit_call_trace(engine.emit(), "engine.offer", "same-call offer update (store pending SDP)",
                  p.sdp ? sdp_summary(*p.sdp) : Json(nullptr));
  MediaPeer* peer = session.peer_of(p.from_user_id);
  if (p.sdp && peer != nullptr) {
    auto applied = co_await apply_remote_description(*peer, *p.sdp);
    // A refused update leaves the ringing call as it was; candidates that waited for it are added.
    if (applied) co_await drain_queued(engine, *peer, p.call_id, p.from_user_id);
  }
  co_return done();
}

Outcome renegotiate(CallEngine& engine, const SignalPayload& p) {
  auto& st = engine.state();
  if (!p.sdp) co_return failed(CallEngineError::webrtc("renegotiate offer missing sdp"));
  MediaPeer* peer = from_session_party(st, p) ? st.session->peer_of(p.from_user_id) : nullptr;
  if (peer == nullptr) {
    emit_call_trace_pairs(engine.emit(), "engine.offer", "ignored renegotiation (not this call's party)",
                          {{"call_id", p.call_id}, {"from_user_id", p.from_user_id}});
    co_return done();
  }
  auto& session = *st.session;
  if (const auto source = p.source()) {
    session.remote_video = true;
    session.remote_video_source = source;
  }
  auto applied = co_await apply_remote_description(*peer, *p.sdp);
  if (!applied) co_return applied;
  auto answer = co_await peer->create_answer();
  if (!answer) co_return failed(answer.error());
  start_ice_trickle(*peer, engine.trickle_context(), p.from_user_id, p.call_id);
  auto payload = sdp_signal_payload(*answer, session.kind, true, session.local_video_source);
  auto sent = co_await send_signal(*st.api_client, p.from_user_id, p.call_id, "answer", std::move(payload));
  if (!sent) co_return sent;
  publish_call_session(engine);
  co_return done();
}

// The current call goes on; the other caller hears that this side is busy.
Outcome decline_busy(CallEngine& engine, const SignalPayload& p) {
  const auto& session = *engine.state().session;
  emit_call_trace_pairs(engine.emit(), "engine.offer", "busy: declined offer for another call",
                        {{"call_id", p.call_id}, {"from_user_id", p.from_user_id}, {"active_call_id", session.id},
                         {"active_state", state_text(session.state)}});
  auto payload = capability_fields();
  payload["busy"] = true;
  co_return co_await send_signal(*engine.state().api_client, p.from_user_id, p.call_id, "reject", std::move(payload));
}

Outcome on_offer(CallEngine& engine, const SignalPayload& p, const std::optional<CallPeer>& caller) {
  auto& st = engine.state();
  if (p.group_chat_id) co_return failed(CallEngineError::not_supported("group calls are not implemented yet"));
  if (p.renegotiate.value_or(false)) {
    emit_call_trace(engine.emit(), "engine.offer", "renegotiate path");
    co_return co_await renegotiate(engine, p);
  }
  if (st.session && st.session->id == p.call_id) co_return co_await update_same_call(engine, p);
  if (st.session) {
    if (st.session->state != CallState::incoming) co_return co_await decline_busy(engine, p);
    emit_call_trace(engine.emit(), "engine.offer", "replacing active session with new incoming offer");
    co_await cleanup_session(engine, CallEvent::remote_end);
  }
  co_return co_await open_incoming(engine, p, caller);
}

Outcome on_answer(CallEngine& engine, const SignalPayload& p) {
  auto& st = engine.state();
  const auto& emit = engine.emit();
  if (!st.session) co_return failed(CallEngineError::no_active_call());
  auto& session = *st.session;
  if (session.id != p.call_id) {
    emit_call_trace_pairs(emit, "engine.answer", "ignored mismatched call_id", {{"active", session.id}, {"incoming", p.call_id}});
    co_return done();
  }
  if (session.peer.id != p.from_user_id) {
    emit_call_trace_pairs(emit, "engine.answer", "ignored mismatched sender",
                          {{"peer_id", session.peer.id}, {"from_user_id", p.from_user_id}});
    co_return done();
  }
  emit_call_trace(emit, "engine.answer", "apply remote answer", p.sdp ? sdp_summary(*p.sdp) : Json(nullptr));
  // Without a description applied the media cannot flow: the call must not look active.
  if (!p.sdp) co_return failed(CallEngineError::webrtc("answer missing sdp"));
  MediaPeer* peer = session.peer_of(p.from_user_id);
  if (peer == nullptr) co_return failed(CallEngineError::webrtc("peer connection missing on answer"));
  const auto queued = st.queued_candidates.take(session.id, p.from_user_id);
  auto sdp = parse_sdp_payload(*p.sdp);
  if (!sdp) co_return failed(sdp.error());
  auto applied = co_await peer->set_remote_answer(std::move(sdp->sdp));
  if (!applied) co_return applied;
  auto added = co_await add_queued(*peer, queued);
  if (!added) co_return added;
  for (const auto event : {CallEvent::remote_answer, CallEvent::media_connected}) {
    auto next = transition(session.state, event);
    if (!next) co_return failed(next.error());
    session.state = *next;
  }
  session.started_at = engine.now_ms();
  emit_call_trace_pairs(emit, "engine.answer", "session=active", {{"call_id", session.id}, {"drained_ice", queued.size()}});
  publish_call_session(engine);
  co_return done();
}

Outcome on_ice(CallEngine& engine, const SignalPayload& p) {
  auto& st = engine.state();
  const auto& emit = engine.emit();
  if (!p.candidate || p.candidate->is_null()) {
    emit_call_trace(emit, "engine.ice", "empty candidate ignored");
    co_return done();
  }
  const auto& candidate = *p.candidate;
  MediaPeer* peer = st.session && st.session->id == p.call_id ? st.session->peer_of(p.from_user_id) : nullptr;
  // Before the remote description the stack would refuse it: it waits with the others.
  if (peer != nullptr && peer->has_remote_description()) {
    emit_call_trace(emit, "engine.ice", "apply candidate", candidate_summary(candidate));
    co_return co_await add_remote_candidate(*peer, candidate);
  }
  if (candidate.dump().size() > kMaxQueuedCandidateBytes) {
    emit_call_trace_pairs(emit, "engine.ice", "dropped (oversized)", {{"call_id", p.call_id}});
    co_return done();
  }
  if (!st.queued_candidates.queue(p.call_id, p.from_user_id, candidate)) {
    emit_call_trace_pairs(emit, "engine.ice", "dropped (queue full)", {{"call_id", p.call_id}});
    co_return done();
  }
  emit_call_trace(emit, "engine.ice", "queued (no active peer yet)", candidate_summary(candidate));
  co_return done();
}

Outcome on_remote_end(CallEngine& engine, const SignalPayload& p, const std::string& signal) {
  const Json detail = Json{{"signal", signal}, {"call_id", p.call_id}};
  if (!from_session_party(engine.state(), p)) {
    emit_call_trace(engine.emit(), "engine.remote_end", "ignored (not active call)", detail);
    co_return done();
  }
  emit_call_trace(engine.emit(), "engine.remote_end", "cleanup", detail);
  co_await cleanup_session(engine, signal == "reject" ? CallEvent::remote_reject : CallEvent::remote_end);
  co_return done();
}

}  // namespace

void publish_call_session(CallEngine& engine) {
  const auto& session = engine.state().session;
  emit_quietly(engine.emit(), "call_session", session ? session_snapshot(*session) : Json(nullptr));
}

asio::awaitable<CallResult<void>> dispatch_signal(CallEngine& engine, const std::string& event_type,
                                                  const SignalPayload& payload, const std::optional<CallPeer>& caller) {
  auto& st = engine.state();
  if (is_stale_offer(event_type, payload, st.last_closed_call_id, st.last_closed_at_ms, engine.now_ms())) {
    emit_call_trace_pairs(engine.emit(), "engine.signal", "ignored stale offer (recently closed)",
                          {{"event_type", event_type}, {"call_id", payload.call_id}});
    co_return done();
  }
  constexpr std::string_view kPrefix = "call.";
  if (!event_type.starts_with(kPrefix)) co_return failed(CallEngineError::signaling("unknown event " + event_type));
  const std::string type = event_type.substr(kPrefix.size());
  emit_call_trace_pairs(engine.emit(), "engine.signal", "dispatch",
                        {{"signal_type", type},
                         {"call_id", payload.call_id},
                         {"from_user_id", payload.from_user_id},
                         {"active_call_id", or_null(st.session, [](const CallSession& s) { return s.id; })},
                         {"active_state", or_null(st.session, [](const CallSession& s) { return state_text(s.state); })}});
  if (type == "offer") co_return co_await on_offer(engine, payload, caller);
  if (type == "answer") co_return co_await on_answer(engine, payload);
  if (type == "ice") co_return co_await on_ice(engine, payload);
  if (type == "reject" || type == "end") co_return co_await on_remote_end(engine, payload, type);
  if (type == "group_join") co_return failed(CallEngineError::not_supported("group calls are not implemented yet"));
  co_return failed(CallEngineError::signaling("unsupported signal " + type));
}

asio::awaitable<void> cleanup_session(CallEngine& engine, CallEvent event) {
  auto& st = engine.state();
  const std::string call_id = st.session ? st.session->id : "none";
  emit_call_trace_pairs(engine.emit(), "engine.cleanup", "begin",
                        {{"call_id", call_id},
                         {"from_state", st.session ? state_text(st.session->state) : "none"},
                         {"event", event_name(event)}});
  if (st.session) {
    auto session = std::move(*st.session);
    st.session.reset();
    session.state = CallState::ended;
    st.last_closed_call_id = session.id;
    st.last_closed_at_ms = engine.now_ms();
    for (auto& [user_id, peer] : session.peers) {
      if (peer->trickle_task) peer->trickle_task->abort();
      peer->video_capture.reset();  // the screen sender stops before its track goes
      co_await peer->close();  // a failed close changes nothing for the ended call
      peer.reset();
    }
    st.queued_candidates.forget(session.id);
  }
  publish_call_session(engine);
  emit_call_trace_pairs(engine.emit(), "engine.cleanup", "done session=null", {{"call_id", call_id}});
}

}  // namespace korvallin::call_engine
