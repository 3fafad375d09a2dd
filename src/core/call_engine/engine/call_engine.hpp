// The engine as the host holds it: its state behind one asynchronous FIFO lock, and the services
// its operations use. Every operation takes the lock for its whole run, across network requests
// and peer work, so operations never interleave; waiters hold no thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/async/async_lock.hpp"
#include "core/call_engine/engine/call_error.hpp"
#include "core/capture/capture_backend.hpp"
#include "core/call_engine/engine/engine_state.hpp"
#include "core/call_engine/media/media_peer.hpp"
#include "core/call_engine/platform/audio_facility.hpp"
#include "core/call_engine/signaling/ice_trickle.hpp"
#include "core/call_engine/trace/call_trace.hpp"

namespace korvallin::call_engine {

struct CallEngineOptions {
  boost::asio::any_io_executor executor;  // where the trickles and the failure endings run
  std::shared_ptr<api::ApiClient> api;
  std::shared_ptr<MediaPeerFactory> media;
  std::shared_ptr<AudioFacility> audio;  // the devices the audio-device commands list; none: no audio
  EventSink emit;  // "call_engine_log" and "call_session"
  TrickleRetry trickle_retry = {};
  // Unix milliseconds for call starts, durations and the recently-closed rule.
  std::function<std::int64_t()> clock = unix_ms_now;
  // Each screen share opens its own backend on its own thread.
  std::function<TextResult<std::unique_ptr<capture::CaptureBackend>>()> open_capture = capture::open_capture_backend;
};

class CallEngine : public std::enable_shared_from_this<CallEngine> {
 public:
  static std::shared_ptr<CallEngine> create(CallEngineOptions options);

  boost::asio::awaitable<async::AsyncLock::Guard> lock() { return lock_.lock(); }

  // The members below are used only with the lock held.
  CallEngineState& state() { return state_; }
  const EventSink& emit() const { return options_.emit; }
  std::int64_t now_ms() const { return options_.clock(); }
  MediaPeerFactory& media() const { return *options_.media; }
  AudioFacility* audio() const { return options_.audio.get(); }
  const auto& open_capture() const { return options_.open_capture; }
  // For a new peer of `call_id`: a media failure ends that call.
  MediaPeerOptions peer_options(const std::string& call_id, bool muted);
  // A failed trickle ends its call.
  TrickleContext trickle_context();

  // Ends `call_id`, if it is still the current call, once the lock is free: its media failed or
  // its candidates could not be sent. Callable from any thread.
  void fail_call(std::string call_id, CallEngineError error);

 private:
  explicit CallEngine(CallEngineOptions options);

  CallEngineOptions options_;
  async::AsyncLock lock_;
  CallEngineState state_;
};

}  // namespace korvallin::call_engine
