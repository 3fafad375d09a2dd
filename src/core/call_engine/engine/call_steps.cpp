#include "core/call_engine/engine/call_steps.hpp"

#include <array>
#include <limits>
#include <random>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "core/call_engine/engine/signal_dispatch.hpp"
#include "core/call_engine/signaling/send_signal.hpp"

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

std::unexpected<CallEngineError> failed(CallEngineError e) { return std::unexpected(std::move(e)); }

std::int64_t duration_since(std::int64_t now, const std::optional<std::int64_t>& started_at) {
  if (!started_at) return 0;
  std::int64_t out = 0;
  if (__builtin_sub_overflow(now, *started_at, &out)) {
    return *started_at < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

// "end" to the party and the cleanup; the stage names who ends the call.
asio::awaitable<void> send_end_and_clean_up(CallEngine& engine, std::string_view stage, std::string_view message) {
  auto& session = *engine.state().session;
  const std::int64_t duration = duration_since(engine.now_ms(), session.started_at);
  emit_call_trace_pairs(engine.emit(), stage, message,
                        {{"call_id", session.id},
                         {"peer_id", session.peer.id},
                         {"state", state_text(session.state)},
                         {"duration_ms", duration}});
  auto payload = capability_fields();
  payload["duration_ms"] = duration;
  // The call ends here whatever the server says.
  co_await send_signal(*engine.state().api_client, session.peer.id, session.id, "end", std::move(payload));
  co_await cleanup_session(engine, CallEvent::local_hangup);
}

}  // namespace

std::string new_call_id() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    // Without the system's random source the id still has to differ between calls.
    std::random_device device;
    for (auto& byte : b) byte = static_cast<unsigned char>(device());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

asio::awaitable<CallResult<Json>> start_outgoing(CallEngine& engine, const CallPeer& peer) {
  auto& st = engine.state();
  const auto& emit = engine.emit();
  constexpr std::string_view kStage = "engine.start_outgoing";
  if (st.session) {
    emit_call_trace_pairs(emit, kStage, "blocked already_in_call", {{"existing_call_id", st.session->id}});
    co_return failed(CallEngineError::already_in_call(st.session->id));
  }
  auto session = new_session(new_call_id(), peer, CallDirection::outgoing, CallKind::voice);
  emit_call_trace_pairs(emit, kStage, "begin", {{"call_id", session.id}, {"peer_id", peer.id}, {"peer_username", peer.username}});
  emit_call_trace(emit, kStage, "create_media_peer\u2026");
  auto options = engine.peer_options(session.id, session.muted);
  auto made = co_await engine.media().create_media_peer(std::move(options));
  if (!made) {
    emit_call_trace_pairs(emit, kStage, "FAIL create_media_peer", {{"error", made.error().display()}});
    co_return failed(made.error());
  }
  // Dropped on any failure below: its trickle stops with it.
  std::unique_ptr<MediaPeer> media = std::move(*made);
  start_ice_trickle(*media, engine.trickle_context(), peer.id, session.id);
  emit_call_trace(emit, kStage, "create_offer\u2026");
  auto offer = co_await media->create_offer(false);
  if (!offer) co_return failed(offer.error());
  emit_call_trace(emit, kStage, "local offer ready", sdp_summary(*offer));
  emit_call_trace_pairs(emit, kStage, "send signal offer", {{"peer_id", peer.id}, {"call_id", session.id}});
  auto payload = sdp_signal_payload(*offer, CallKind::voice, false, std::nullopt);
  auto sent = co_await send_signal(*st.api_client, peer.id, session.id, "offer", std::move(payload));
  if (!sent) co_return failed(sent.error());
  session.peers.emplace(peer.id, std::move(media));
  st.session = std::move(session);
  publish_call_session(engine);
  emit_call_trace_pairs(emit, kStage, "session=outgoing offer_sent", {{"call_id", st.session->id}, {"state", "outgoing"}});
  co_return session_snapshot(*st.session);
}

asio::awaitable<CallResult<Json>> accept_incoming(CallEngine& engine) {
  auto& st = engine.state();
  const auto& emit = engine.emit();
  constexpr std::string_view kStage = "engine.accept";
  if (!st.session) co_return failed(CallEngineError::no_active_call());
  auto& session = *st.session;
  if (session.state != CallState::incoming) {
    emit_call_trace_pairs(emit, kStage, "invalid state", {{"state", state_text(session.state)}, {"call_id", session.id}});
    co_return failed(CallEngineError::invalid_transition(std::string(state_text(session.state)), "accept"));
  }
  const std::string call_id = session.id;
  const std::string peer_id = session.peer.id;
  emit_call_trace_pairs(emit, kStage, "begin", {{"call_id", call_id}, {"peer_id", peer_id}, {"from_state", "incoming"}});
  session.state = transition(session.state, CallEvent::local_accept).value_or(CallState::connecting);
  publish_call_session(engine);
  auto held = session.peers.extract(peer_id);
  if (held.empty()) co_return failed(CallEngineError::webrtc("peer connection missing on accept"));
  MediaPeer& media = *held.mapped();
  start_ice_trickle(media, engine.trickle_context(), peer_id, call_id);
  emit_call_trace(emit, kStage, "create_answer\u2026");
  auto answer = co_await media.create_answer();
  if (!answer) co_return failed(answer.error());
  emit_call_trace(emit, kStage, "local answer ready", sdp_summary(*answer));
  auto payload = sdp_signal_payload(*answer, CallKind::voice, false, std::nullopt);
  auto sent = co_await send_signal(*st.api_client, peer_id, call_id, "answer", std::move(payload));
  if (!sent) co_return failed(sent.error());
  session.peers.insert(std::move(held));
  session.state = transition(session.state, CallEvent::media_connected).value_or(CallState::active);
  session.started_at = engine.now_ms();
  publish_call_session(engine);
  emit_call_trace(emit, kStage, "session=active answer_sent");
  co_return session_snapshot(session);
}

asio::awaitable<CallResult<void>> reject_call(CallEngine& engine) {
  auto& st = engine.state();
  if (!st.session) co_return failed(CallEngineError::no_active_call());
  const std::string call_id = st.session->id;
  const std::string peer_id = st.session->peer.id;
  emit_call_trace_pairs(engine.emit(), "engine.reject", "send reject + cleanup", {{"call_id", call_id}, {"peer_id", peer_id}});
  auto sent = co_await send_signal(*st.api_client, peer_id, call_id, "reject", capability_fields());
  if (!sent) co_return sent;
  co_await cleanup_session(engine, CallEvent::local_reject);
  co_return CallResult<void>{};
}

asio::awaitable<void> hang_up(CallEngine& engine) {
  if (!engine.state().session) {
    emit_call_trace(engine.emit(), "engine.hangup", "no active session");
    co_await cleanup_session(engine, CallEvent::local_hangup);
    co_return;
  }
  co_await send_end_and_clean_up(engine, "engine.hangup", "send end + cleanup");
}

asio::awaitable<void> end_failed_call(CallEngine& engine, const std::string& call_id, const CallEngineError& error) {
  const auto& session = engine.state().session;
  if (!session || session->id != call_id) {
    emit_call_trace_pairs(engine.emit(), "engine.failure", "ignored (not current call)",
                          {{"call_id", call_id}, {"error", error.display()}});
    co_return;
  }
  emit_call_trace_pairs(engine.emit(), "engine.failure", "FAIL call", {{"call_id", call_id}, {"error", error.display()}});
  co_await send_end_and_clean_up(engine, "engine.failure", "send end + cleanup");
}

CallResult<Json> set_muted(CallEngine& engine, bool muted) {
  auto& session = engine.state().session;
  if (!session) return failed(CallEngineError::no_active_call());
  session->muted = muted;
  if (MediaPeer* peer = session->peer_of(session->peer.id)) peer->mic_mute()->store(muted, std::memory_order_seq_cst);
  publish_call_session(engine);
  return session_snapshot(*session);
}

CallResult<Json> set_speaker(CallEngine& engine, bool speaker) {
  auto& session = engine.state().session;
  if (!session) return failed(CallEngineError::no_active_call());
  session->speaker = speaker;
  publish_call_session(engine);
  return session_snapshot(*session);
}

CallResult<void> set_audio_devices(CallEngine& engine, std::optional<std::string> input_device_id,
                                   std::optional<std::string> output_device_id) {
  auto& st = engine.state();
  st.chosen_input_device_id = input_device_id;
  st.chosen_output_device_id = output_device_id;
  if (!st.session) return {};
  st.session->input_device_id = input_device_id;
  st.session->output_device_id = output_device_id;
  MediaPeer* peer = st.session->peer_of(st.session->peer.id);
  if (!peer) return {};
  return peer->reopen_audio(std::move(input_device_id), std::move(output_device_id));
}

}  // namespace korvallin::call_engine
