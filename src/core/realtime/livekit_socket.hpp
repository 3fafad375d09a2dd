// One bridged signalling socket, from its opening handshake to its "close" event. Sets no timers:
// a stalled server holds the task until the connection ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/realtime/livekit_socket_registry.hpp"

namespace korvallin::realtime {

struct LiveKitSocketTask {
  std::uint32_t id;
  std::string url;  // as the page gave it
  boost::asio::any_io_executor executor;  // a strand: the stream and the doorbell live on it
  std::shared_ptr<LiveKitSocketHandle> handle;
  std::shared_ptr<LiveKitSocketRegistry::Sockets> sockets;
  LiveKitSocketRegistry::Emit emit;
};

// Runs on task.executor; emits exactly one "close" event and then unregisters the handle.
boost::asio::awaitable<void> run_livekit_socket(LiveKitSocketTask task);

}  // namespace korvallin::realtime
