#include "core/call_engine/engine/screen_share_toggle.hpp"

#include <system_error>

#include "core/call_engine/engine/signal_dispatch.hpp"
#include "core/call_engine/media/video/remote_video_preview.hpp"
#include "core/call_engine/signaling/send_signal.hpp"

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

std::unexpected<CallEngineError> failed(CallEngineError e) { return std::unexpected(std::move(e)); }

// The page sees the share through "call_remote_video", one frame at a time.
std::shared_ptr<capture::FrameMailbox> preview_mailbox(const EventSink& emit) {
  return capture::FrameMailbox::create([emit](capture::ScreenVideoFrame frame, capture::FrameMailbox::Delivered delivered) {
    emit_quietly(emit, "call_remote_video", remote_video_json(frame));
    delivered();
  });
}

CallResult<void> switch_on(CallEngine& engine, MediaPeer& peer) {
  if (peer.video_track) return {};
  auto track = peer.add_screen_track();
  if (!track) return failed(track.error());
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    auto thread = start_screen_share_thread(
        {.open_backend = engine.open_capture(), .stop = stop, .track = *track, .preview = preview_mailbox(engine.emit())});
    // Nothing to capture (no monitor, no display): the share stays off and says why.
    if (!thread) return failed(CallEngineError::platform("screen capture: " + thread.error()));
    peer.video_capture.emplace(stop, std::move(*thread));
  } catch (const std::system_error& e) {
    return failed(CallEngineError::platform(std::string("screen capture thread could not start: ") + e.what()));
  }
  peer.video_track = std::move(*track);
  return {};
}

void switch_off(MediaPeer& peer) {
  peer.video_capture.reset();  // stops and joins the sender; its section stays, unfed
  peer.video_track.reset();
}

}  // namespace

asio::awaitable<CallResult<Json>> toggle_screen_share(CallEngine& engine) {
  auto& st = engine.state();
  if (!st.session) co_return failed(CallEngineError::no_active_call());
  auto& session = *st.session;
  const std::string call_id = session.id;
  const std::string peer_id = session.peer.id;
  if (MediaPeer* peer = session.peer_of(peer_id)) {
    const bool on = !session.local_video_source.has_value();
    if (on) {
      if (auto started = switch_on(engine, *peer); !started) co_return failed(started.error());
      session.local_video_source = MediaSource::screen;
    } else {
      switch_off(*peer);
      session.local_video_source.reset();
    }
    auto offer = co_await peer->create_offer(true);
    if (!offer) co_return failed(offer.error());
    auto payload = on ? sdp_signal_payload(*offer, CallKind::video, true, MediaSource::screen)
                      : sdp_signal_payload(*offer, CallKind::voice, true, std::nullopt);
    auto sent = co_await send_signal(*st.api_client, peer_id, call_id, "offer", std::move(payload));
    if (!sent) co_return failed(sent.error());
  }
  publish_call_session(engine);
  co_return media_state_view(session);
}

}  // namespace korvallin::call_engine
