// One WebSocket of the realtime link, from its opening handshake to its close:
// deadline-bound opening, silence watch, and a write queue with one write in flight.
// Thread rules: send() may be called from any thread; every other member runs on the
// strand given to open(), which also carries the socket's and the timers' handlers.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "core/realtime/realtime_url.hpp"

namespace korvallin::realtime {

class WsConnection : public std::enable_shared_from_this<WsConnection> {
 public:
  using Strand = boost::asio::strand<boost::asio::any_io_executor>;

  enum class OpenEnd { open, timed_out, unauthorized, failed };

  struct Limits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds silence;
    std::size_t max_frame_bytes;
  };

  struct Opened {
    OpenEnd end;
    std::shared_ptr<WsConnection> connection;  // set when end is open
  };

  struct Frame {
    enum class Kind { text, other, end } kind;
    std::string text;
  };

  // One attempt: resolution, TCP, TLS for wss, the opening handshake, all within limits.connect.
  // `may_write` is asked before every write, so a stopped link writes nothing more.
  static boost::asio::awaitable<Opened> open(Strand strand, const WsEndpoint& endpoint, Limits limits,
                                             std::function<bool()> may_write);

  // The next message; `end` after a close, a read error or the silence limit.
  boost::asio::awaitable<Frame> next_frame();

  // Queues one text frame; false once the connection is closing.
  bool send(std::string text);

  // Drops what is queued and closes the socket without a close message.
  void close();
  // From any thread: a close message, then the socket, without waiting for the peer's next frame.
  void finish();

  struct Stream;  // the Beast stream (plain or TLS) with its resolver and buffer
  WsConnection(Strand strand, std::unique_ptr<Stream> stream, Limits limits, std::function<bool()> may_write);
  ~WsConnection();

 private:
  boost::asio::awaitable<OpenEnd> handshake(const WsEndpoint& endpoint);
  void arm_deadline();
  void watch_silence();
  void heard();
  void write_next();
  void abort_socket();

  Strand strand_;
  std::unique_ptr<Stream> stream_;
  Limits limits_;
  std::function<bool()> may_write_;
  boost::asio::steady_timer deadline_;
  boost::asio::steady_timer silence_;
  std::chrono::steady_clock::time_point last_heard_;
  bool opening_ = true;
  bool timed_out_ = false;
  std::atomic<bool> closed_{false};
  std::deque<std::shared_ptr<const std::string>> queue_;  // front is being written
};

}  // namespace korvallin::realtime
