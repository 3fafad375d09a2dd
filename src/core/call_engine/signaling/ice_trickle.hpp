// Sends a media peer's local ICE candidates one by one as "ice" signals while they are gathered.
// A send that fails is retried with back-off; only when the retries are spent does the trickle
// end and report the call as failed, since later candidates would never reach the other party.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/api/client.hpp"
#include "core/call_engine/engine/call_error.hpp"
#include "core/call_engine/media/media_peer.hpp"
#include "core/call_engine/trace/call_trace.hpp"

namespace korvallin::call_engine {

struct TrickleRetry {
  int attempts = 4;  // sends per candidate
  std::chrono::milliseconds first_pause = std::chrono::milliseconds(250);  // doubled after each failure
};

struct TrickleContext {
  boost::asio::any_io_executor executor;
  std::shared_ptr<api::ApiClient> api;
  EventSink emit;
  TrickleRetry retry;
  // Called once when a candidate could not be sent after every attempt (not after an abort).
  std::function<void(std::string call_id, CallEngineError error)> on_failed;
};

// Starts the peer's trickle once: takes its receiving end and keeps the task's handle; a peer
// whose trickle runs already, or whose receiving end is gone, is left as it is.
void start_ice_trickle(MediaPeer& peer, const TrickleContext& context, std::string target_user_id, std::string call_id);

}  // namespace korvallin::call_engine
