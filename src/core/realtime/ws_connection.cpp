#include "core/realtime/ws_connection.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "core/realtime/ws_stream.hpp"

namespace korvallin::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

}  // namespace

struct WsConnection::Stream : WsStream {
  using WsStream::WsStream;
};

WsConnection::WsConnection(Strand strand, std::unique_ptr<Stream> stream, Limits limits,
                           std::function<bool()> may_write)
    : strand_(std::move(strand)),
      stream_(std::move(stream)),
      limits_(limits),
      may_write_(std::move(may_write)),
      deadline_(strand_),
      silence_(strand_) {}

WsConnection::~WsConnection() = default;

asio::awaitable<WsConnection::Opened> WsConnection::open(Strand strand, const WsEndpoint& endpoint, Limits limits,
                                                         std::function<bool()> may_write) {
  std::unique_ptr<Stream> stream;
  try {
    stream = std::make_unique<Stream>(strand, endpoint.tls);
  } catch (const boost::system::system_error&) {
    co_return Opened{OpenEnd::failed, nullptr};  // no TLS context: nothing to connect with
  }
  auto connection = std::make_shared<WsConnection>(strand, std::move(stream), limits, std::move(may_write));
  connection->arm_deadline();
  auto end = co_await connection->handshake(endpoint);
  connection->opening_ = false;
  connection->deadline_.cancel();
  if (connection->timed_out_) end = OpenEnd::timed_out;
  if (end != OpenEnd::open) {
    connection->close();
    co_return Opened{end, nullptr};
  }
  connection->stream_->visit([&](auto& ws) { ws.read_message_max(limits.max_frame_bytes); });
  connection->heard();
  connection->watch_silence();
  co_return Opened{end, std::move(connection)};
}

asio::awaitable<WsConnection::OpenEnd> WsConnection::handshake(const WsEndpoint& endpoint) {
  auto failure = co_await open_ws_stream(*stream_, endpoint);
  if (!failure) co_return OpenEnd::open;
  co_return failure->unauthorized ? OpenEnd::unauthorized : OpenEnd::failed;
}

// Socket and timers were made on strand_, so their handlers run there without binding.

// One limit for the whole attempt: when it runs out the socket closes and the pending step fails.
void WsConnection::arm_deadline() {
  deadline_.expires_after(limits_.connect);
  deadline_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    // A handler queued just as the handshake finished must not close the opened socket.
    if (ec || !self || !self->opening_) return;
    self->timed_out_ = true;
    self->abort_socket();
  });
}

void WsConnection::heard() { last_heard_ = std::chrono::steady_clock::now(); }

// Frames only move last_heard_; the timer re-arms itself until a whole silence limit passes.
void WsConnection::watch_silence() {
  silence_.expires_at(last_heard_ + limits_.silence);
  silence_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || self->closed_) return;
    if (std::chrono::steady_clock::now() >= self->last_heard_ + self->limits_.silence) self->abort_socket();
    else self->watch_silence();
  });
  // Pings and pongs count as frames too; Beast answers pings itself.
  stream_->visit([&](auto& ws) {
    ws.control_callback([weak = weak_from_this()](websocket::frame_type, beast::string_view) {
      if (auto self = weak.lock()) self->heard();
    });
  });
}

asio::awaitable<WsConnection::Frame> WsConnection::next_frame() {
  stream_->buffer.clear();
  auto read = stream_->visit([&](auto& ws) { return ws.async_read(stream_->buffer, kAwait); });
  auto [ec, size] = co_await std::move(read);
  if (ec) co_return Frame{Frame::Kind::end, {}};
  heard();
  const bool text = stream_->visit([](auto& ws) { return ws.got_text(); });
  if (!text) co_return Frame{Frame::Kind::other, {}};
  co_return Frame{Frame::Kind::text, beast::buffers_to_string(stream_->buffer.data())};
}

bool WsConnection::send(std::string text) {
  if (closed_) return false;
  auto frame = std::make_shared<const std::string>(std::move(text));
  asio::post(strand_, [self = shared_from_this(), frame = std::move(frame)] {
    if (self->closed_) return;
    self->queue_.push_back(frame);
    if (self->queue_.size() == 1) self->write_next();
  });
  return true;
}

void WsConnection::write_next() {
  if (!may_write_()) {
    // The link was stopped: this writer ends, and nothing more is queued here.
    closed_ = true;
    queue_.clear();
    return;
  }
  auto frame = queue_.front();
  stream_->visit([&](auto& ws) {
    ws.text(true);
    ws.async_write(asio::buffer(*frame), [self = shared_from_this(), frame](boost::system::error_code ec, std::size_t) {
      if (self->closed_) return;
      if (ec) {
        self->close();  // the reader then meets the closed socket and ends the connection
        return;
      }
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write_next();
    });
  });
}

void WsConnection::close() {
  closed_ = true;
  queue_.clear();
  deadline_.cancel();
  silence_.cancel();
  abort_socket();
}

void WsConnection::finish() {
  asio::post(strand_, [self = shared_from_this()] {
    if (self->closed_) return;
    self->closed_ = true;
    self->queue_.clear();
    self->silence_.cancel();
    // A peer that never answers the close message does not hold the socket open.
    self->deadline_.expires_after(std::chrono::seconds(1));
    self->deadline_.async_wait([self](boost::system::error_code ec) {
      if (!ec) self->abort_socket();
    });
    self->stream_->visit([&](auto& ws) {
      ws.async_close(websocket::close_code::normal, [self](boost::system::error_code) {
        self->deadline_.cancel();
        self->abort_socket();
      });
    });
  });
}

void WsConnection::abort_socket() { stream_->abort(); }

}  // namespace korvallin::realtime
