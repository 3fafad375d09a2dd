// The DevTools connection over the pipe: numbered commands with their replies, and events.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/strand.hpp>
#include <nlohmann/json.hpp>

#include "shell/chromium/pipe_framing.hpp"

namespace korvallin::shell::chromium {

namespace asio = boost::asio;
using nlohmann::json;

struct CdpReply {
  json result;                       // the "result" object on success
  std::optional<std::string> error;  // the protocol's error message otherwise
};

struct CdpEvent {
  std::string method;
  json params;
  std::string session_id;  // empty for browser-level events
};

// Every method may be called from any thread; replies and events run on the strand, in
// the order the browser sent them. Commands are written one at a time, in call order.
class CdpClient : public std::enable_shared_from_this<CdpClient> {
 public:
  using ReplyFn = std::function<void(CdpReply)>;
  using EventFn = std::function<void(const CdpEvent&)>;
  using ClosedFn = std::function<void()>;

  // Takes ownership of both descriptors.
  static std::shared_ptr<CdpClient> create(asio::io_context& io, int command_fd, int event_fd);

  // Starts reading. `on_closed` runs once when the browser closes its end.
  void start(EventFn on_event, ClosedFn on_closed);
  void send(std::string method, json params = json::object(), std::string session_id = {}, ReplyFn on_reply = {});
  // The same without a reply, for parameters already written as JSON text by the caller's thread
  // (large bodies stay off the strand).
  void send_serialized(std::string method, std::string params_json, std::string session_id);
  // The same as an awaitable on the strand.
  asio::awaitable<CdpReply> call(std::string method, json params = json::object(), std::string session_id = {});

  asio::strand<asio::io_context::executor_type>& strand() { return strand_; }

 private:
  CdpClient(asio::io_context& io, int command_fd, int event_fd);
  void read_next();
  void on_message(std::string_view text);
  void write_next();
  void finish();

  asio::strand<asio::io_context::executor_type> strand_;
  asio::posix::stream_descriptor writer_;
  asio::posix::stream_descriptor reader_;
  // All below: touched on the strand only.
  std::array<char, 64 * 1024> read_buffer_{};
  FrameSplitter splitter_;
  std::deque<std::string> outbox_;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, ReplyFn> waiting_;
  EventFn on_event_;
  ClosedFn on_closed_;
  bool closed_ = false;
};

}  // namespace korvallin::shell::chromium
