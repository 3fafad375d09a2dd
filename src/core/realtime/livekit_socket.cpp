#include "core/realtime/livekit_socket.hpp"

#include <chrono>
#include <exception>
#include <random>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "core/encoding/base64.hpp"
#include "core/realtime/ws_stream.hpp"

namespace korvallin::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Larger incoming messages end the socket with a read failure.
constexpr std::size_t kMaxIncomingBytes = 16 * 1024 * 1024;
constexpr std::uint16_t kAbnormal = 1006;
constexpr auto kCloseLinger = std::chrono::seconds(1);

// What the reader hands the task: one message or how the reading ended.
struct Incoming {
  enum class Kind { text, binary, closed, ended, failed } kind;
  std::string data;  // the message, the close reason, or the failure text
  std::uint16_t code = 0;
};

struct CloseRequest {};
using Source = std::variant<std::monostate, CloseRequest, LiveKitSocketHandle::Bytes, Incoming>;

// Without the URL itself: it may carry an access token.
std::string describe_bad_url(const std::string& url) {
  if (!url.starts_with("ws://") && !url.starts_with("wss://")) return "URL scheme not supported";
  return "URL has no host";
}

class Socket : public std::enable_shared_from_this<Socket> {
 public:
  explicit Socket(LiveKitSocketTask task) : task_(std::move(task)), reader_go_(task_.executor, 1) {}

  asio::awaitable<void> run() {
    auto endpoint = parse_ws_endpoint(task_.url);
    if (!endpoint) co_return fail(describe_bad_url(task_.url));
    try {
      stream_ = std::make_unique<WsStream>(task_.executor, endpoint->tls);
    } catch (const std::exception& e) {
      co_return fail(e.what());
    }
    if (auto failure = co_await open_ws_stream(*stream_, *endpoint)) co_return fail(failure->message);
    stream_->visit([](auto& ws) {
      ws.read_message_max(kMaxIncomingBytes);
      ws.binary(true);  // the page's messages always go out as binary frames
    });
    co_await asio::post(task_.executor, asio::use_awaitable);  // one turn for the runtime's other work
    emit({{"type", "open"}});
    asio::co_spawn(task_.executor, read_all(shared_from_this()), asio::detached);
    co_await serve();
  }

  enum class Connection { drop, keep };

  // The single exit: one "close" event, then the handle leaves the registry.
  void finish(std::uint16_t code, const std::string& reason, Connection connection = Connection::drop) {
    emit({{"type", "close"}, {"code", code}, {"reason", reason}});
    {
      std::lock_guard lock(task_.sockets->mutex);
      auto it = task_.sockets->handles.find(task_.id);
      if (it != task_.sockets->handles.end() && it->second == task_.handle) task_.sockets->handles.erase(it);
    }
    task_.handle->end();
    reader_go_.close();
    if (stream_ && connection == Connection::drop) stream_->abort();
  }

 private:
  void emit(nlohmann::json event) {
    event["id"] = task_.id;
    try {
      task_.emit(event);
    } catch (const std::exception&) {  // a failed delivery changes nothing for the socket
    }
  }

  void fail(const std::string& message) {
    emit({{"type", "error"}, {"message", message}});
    finish(kAbnormal, message);
  }

  asio::awaitable<void> serve() {
    for (;;) {
      auto source = take_one();
      if (std::holds_alternative<std::monostate>(source)) {
        co_await task_.handle->doorbell().async_receive(kAwait);
        continue;
      }
      if (std::holds_alternative<CloseRequest>(source)) {
        close_in_background();
        co_return finish(1000, "", Connection::keep);
      }
      if (auto* bytes = std::get_if<LiveKitSocketHandle::Bytes>(&source)) {
        auto writing = stream_->visit([&](auto& ws) { return ws.async_write(asio::buffer(*bytes), kAwait); });
        auto [ec, written] = co_await std::move(writing);
        if (ec) co_return finish(kAbnormal, "send_failed");
        continue;
      }
      auto& in = std::get<Incoming>(source);
      switch (in.kind) {
        case Incoming::Kind::text: emit({{"type", "message"}, {"text", std::move(in.data)}}); break;
        case Incoming::Kind::binary:
          emit({{"type", "message"}, {"binary", encoding::base64_encode(std::string_view(in.data))}});
          break;
        case Incoming::Kind::closed: co_return finish(in.code, in.data);
        case Incoming::Kind::ended: co_return finish(kAbnormal, "stream_closed");
        case Incoming::Kind::failed: co_return fail(in.data);
      }
      reader_go_.try_send(boost::system::error_code{});
    }
  }

  // A close frame without status, then the socket once the server answers it (Beast waits for
  // the answer); the page is not kept waiting, and a server that never answers holds the
  // connection for at most kCloseLinger.
  void close_in_background() {
    auto self = shared_from_this();
    auto limit = std::make_shared<asio::steady_timer>(task_.executor, kCloseLinger);
    limit->async_wait([self](boost::system::error_code ec) {
      if (!ec) self->stream_->abort();
    });
    stream_->visit([&](auto& ws) {
      ws.async_close(websocket::close_reason{}, [self, limit](boost::system::error_code) {
        limit->cancel();
        self->stream_->abort();
      });
    });
  }

  // The first ready of close request, outgoing message and incoming message, from a random start.
  Source take_one() {
    thread_local std::minstd_rand random{std::random_device{}()};
    const auto start = random() % 3;
    for (unsigned k = 0; k < 3; ++k) {
      switch ((start + k) % 3) {
        case 0:
          if (task_.handle->take_close()) return CloseRequest{};
          break;
        case 1:
          if (auto bytes = task_.handle->take_message()) return std::move(*bytes);
          break;
        default:
          if (incoming_) {
            Source taken = std::move(*incoming_);
            incoming_.reset();
            return taken;
          }
      }
    }
    return std::monostate{};
  }

  // Reads one message at a time and waits until the task has handled it. Beast answers pings
  // with pongs carrying the same payload, and the server's close frame with one of its own.
  static asio::awaitable<void> read_all(std::shared_ptr<Socket> self) {
    for (;;) {
      self->stream_->buffer.clear();
      auto reading = self->stream_->visit([&](auto& ws) { return ws.async_read(self->stream_->buffer, kAwait); });
      auto [ec, size] = co_await std::move(reading);
      Incoming in = self->incoming_of(ec);
      const bool last = in.kind != Incoming::Kind::text && in.kind != Incoming::Kind::binary;
      self->incoming_ = std::move(in);
      self->task_.handle->ring();
      if (last) co_return;
      auto [go_ec] = co_await self->reader_go_.async_receive(kAwait);
      if (go_ec) co_return;  // the task has ended
    }
  }

  Incoming incoming_of(const boost::system::error_code& ec) {
    if (!ec) {
      const bool text = stream_->visit([](auto& ws) { return ws.got_text(); });
      return {text ? Incoming::Kind::text : Incoming::Kind::binary, beast::buffers_to_string(stream_->buffer.data())};
    }
    if (ec == websocket::error::closed) {
      const auto reason = stream_->visit([](auto& ws) { return ws.reason(); });
      if (reason.code == websocket::close_code::none) return {Incoming::Kind::closed, "", 1000};
      return {Incoming::Kind::closed, std::string(reason.reason.c_str()), static_cast<std::uint16_t>(reason.code)};
    }
    if (ec == asio::error::eof) return {Incoming::Kind::ended, {}};
    return {Incoming::Kind::failed, ec.message()};
  }

  LiveKitSocketTask task_;
  std::unique_ptr<WsStream> stream_;
  std::optional<Incoming> incoming_;
  asio::experimental::channel<void(boost::system::error_code)> reader_go_;
};

}  // namespace

asio::awaitable<void> run_livekit_socket(LiveKitSocketTask task) {
  auto socket = std::make_shared<Socket>(std::move(task));
  try {
    co_await socket->run();
  } catch (const std::exception& e) {
    socket->finish(kAbnormal, e.what());
  }
}

}  // namespace korvallin::realtime
