// The conference server's signalling sockets that the host carries for the page: ids handed out
// 1, 2, 3, …, one detached task per socket, its life told through "livekit_ws_event".
// Thread rules: every member may be called from any thread; the registry lock is held only for
// one insert, one lookup with one queue push, or one removal, and nothing that throws runs under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <nlohmann/json.hpp>

#include "error.hpp"

namespace korvallin::realtime {

inline constexpr std::string_view kLiveKitSocketEvent = "livekit_ws_event";

// What the page side and one socket task share. Both queues are unbounded: the page never waits
// on the socket.
class LiveKitSocketHandle {
 public:
  using Bytes = std::vector<std::uint8_t>;

  explicit LiveKitSocketHandle(const boost::asio::any_io_executor& task_executor);

  // False once the task has ended; the message or request is then dropped.
  bool push_message(Bytes bytes);
  bool push_close();

  // Task side. What is waiting now, without blocking.
  bool take_close();
  std::optional<Bytes> take_message();
  // Completes when something may have been queued since the last take.
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>& doorbell() { return doorbell_; }
  // Wakes the task for a source of its own.
  void ring();
  // The task has ended: what is queued is dropped and later pushes fail.
  void end();

 private:
  std::mutex mutex_;
  std::deque<Bytes> outgoing_;
  std::size_t close_requests_ = 0;
  bool ended_ = false;
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> doorbell_;
};

class LiveKitSocketRegistry {
 public:
  using Emit = std::function<void(const nlohmann::json& event)>;

  // Tasks run on `executor`; `emit` delivers one "livekit_ws_event" payload (its failure is ignored).
  LiveKitSocketRegistry(boost::asio::any_io_executor executor, Emit emit);

  // Registers a socket for `url` and starts its task; the URL is checked only inside the task.
  std::uint32_t connect(std::string url);
  // Queues one binary message.
  TextResult<void> send(std::uint32_t id, LiveKitSocketHandle::Bytes bytes);
  // Queues one close request; the handle stays until the task's "close" event.
  TextResult<void> close(std::uint32_t id);

  // The shared map of unfinished sockets; each task keeps it alive.
  struct Sockets {
    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<LiveKitSocketHandle>> handles;
  };

 private:
  std::shared_ptr<LiveKitSocketHandle> find(std::uint32_t id);

  boost::asio::any_io_executor executor_;
  Emit emit_;
  std::shared_ptr<Sockets> sockets_ = std::make_shared<Sockets>();
  std::atomic<std::uint32_t> next_id_{1};
};

}  // namespace korvallin::realtime
