#include "core/realtime/livekit_socket_registry.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "core/realtime/livekit_socket.hpp"

namespace korvallin::realtime {

namespace {
constexpr std::string_view kNotConnected = "livekit websocket not connected";
constexpr std::string_view kSendFailed = "livekit websocket send failed";
constexpr std::string_view kCloseFailed = "livekit websocket close failed";
}  // namespace

LiveKitSocketHandle::LiveKitSocketHandle(const boost::asio::any_io_executor& task_executor)
    : doorbell_(task_executor, 1) {}

bool LiveKitSocketHandle::push_message(Bytes bytes) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    outgoing_.push_back(std::move(bytes));
  }
  ring();
  return true;
}

bool LiveKitSocketHandle::push_close() {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    ++close_requests_;
  }
  ring();
  return true;
}

bool LiveKitSocketHandle::take_close() {
  std::lock_guard lock(mutex_);
  if (close_requests_ == 0) return false;
  --close_requests_;
  return true;
}

std::optional<LiveKitSocketHandle::Bytes> LiveKitSocketHandle::take_message() {
  std::lock_guard lock(mutex_);
  if (outgoing_.empty()) return std::nullopt;
  auto bytes = std::move(outgoing_.front());
  outgoing_.pop_front();
  return bytes;
}

// A full doorbell already promises a wake-up.
void LiveKitSocketHandle::ring() { doorbell_.try_send(boost::system::error_code{}); }

void LiveKitSocketHandle::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  outgoing_.clear();
  close_requests_ = 0;
}

LiveKitSocketRegistry::LiveKitSocketRegistry(boost::asio::any_io_executor executor, Emit emit)
    : executor_(std::move(executor)), emit_(std::move(emit)) {}

std::uint32_t LiveKitSocketRegistry::connect(std::string url) {
  // Taken before the lock: concurrent connects always get distinct ids; wraps at 2^32.
  const std::uint32_t id = next_id_.fetch_add(1);
  auto strand = boost::asio::make_strand(executor_);
  auto handle = std::make_shared<LiveKitSocketHandle>(strand);
  {
    std::lock_guard lock(sockets_->mutex);
    sockets_->handles.insert_or_assign(id, handle);
  }
  boost::asio::co_spawn(strand,
                        run_livekit_socket({.id = id,
                                            .url = std::move(url),
                                            .executor = strand,
                                            .handle = std::move(handle),
                                            .sockets = sockets_,
                                            .emit = emit_}),
                        boost::asio::detached);
  return id;
}

std::shared_ptr<LiveKitSocketHandle> LiveKitSocketRegistry::find(std::uint32_t id) {
  std::lock_guard lock(sockets_->mutex);
  auto it = sockets_->handles.find(id);
  return it == sockets_->handles.end() ? nullptr : it->second;
}

TextResult<void> LiveKitSocketRegistry::send(std::uint32_t id, LiveKitSocketHandle::Bytes bytes) {
  auto handle = find(id);
  if (!handle) return std::unexpected(std::string(kNotConnected));
  if (!handle->push_message(std::move(bytes))) return std::unexpected(std::string(kSendFailed));
  return {};
}

TextResult<void> LiveKitSocketRegistry::close(std::uint32_t id) {
  auto handle = find(id);
  if (!handle) return std::unexpected(std::string(kNotConnected));
  if (!handle->push_close()) return std::unexpected(std::string(kCloseFailed));
  return {};
}

}  // namespace korvallin::realtime
