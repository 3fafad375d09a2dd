// One client WebSocket stream, plain or TLS, and its opening: resolution, TCP, TLS with SNI and
// the host-name check against the system's trusted roots, then the opening handshake. No time
// limit of its own: callers that need one close the stream's socket.
// Thread rules: everything runs on the executor the stream was made with.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/realtime/realtime_url.hpp"

namespace korvallin::realtime {

// Error codes stay values inside the coroutines.
inline constexpr auto kAwait = boost::asio::as_tuple(boost::asio::use_awaitable);

struct WsStream {
  using Plain = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
  using Tls = boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

  // Throws boost::system::system_error when no TLS context can be made.
  WsStream(const boost::asio::any_io_executor& executor, bool tls);

  template <class F>
  decltype(auto) visit(F&& f) {
    return std::visit(std::forward<F>(f), ws);
  }

  // Ends what is pending (resolution, connection, reads, writes) by closing the socket.
  void abort();

  boost::asio::ip::tcp::resolver resolver;
  std::optional<boost::asio::ssl::context> tls_context;  // outlives the TLS stream that refers to it
  std::variant<Plain, Tls> ws;
  boost::beast::flat_buffer buffer;
};

struct OpenFailure {
  std::string message;        // the failing step's description
  bool unauthorized = false;  // the server answered the handshake with 401
};

// The first failing step's description, or nothing when the stream is open.
boost::asio::awaitable<std::optional<OpenFailure>> open_ws_stream(WsStream& stream, const WsEndpoint& endpoint);

}  // namespace korvallin::realtime
