#include "core/realtime/ws_stream.hpp"

#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvallin::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Certificate chain against the system's trust store, and the certificate's names against the host.
void verify_server(ssl::stream<tcp::socket>& tls, const std::string& host) {
  tls.set_verify_mode(ssl::verify_peer);
  tls.set_verify_callback(ssl::host_name_verification(host));
  // SNI carries names only, never address literals.
  if (!is_ip_literal(host)) SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
}

std::optional<ssl::context> tls_context_for(bool tls) {
  if (!tls) return std::nullopt;
  ssl::context context(ssl::context::tls_client);
  context.set_default_verify_paths();
  return context;
}

std::variant<WsStream::Plain, WsStream::Tls> make_ws(const asio::any_io_executor& executor,
                                                     std::optional<ssl::context>& tls_context) {
  if (!tls_context) return std::variant<WsStream::Plain, WsStream::Tls>(std::in_place_type<WsStream::Plain>, executor);
  return std::variant<WsStream::Plain, WsStream::Tls>(std::in_place_type<WsStream::Tls>, executor, *tls_context);
}

OpenFailure failure(const boost::system::error_code& ec) { return {.message = ec.message()}; }

// TCP, TLS for wss, then the opening handshake.
template <class Ws>
asio::awaitable<std::optional<OpenFailure>> upgrade(Ws& ws, const tcp::resolver::results_type& endpoints,
                                                    const WsEndpoint& endpoint) {
  auto [connect_ec, peer] = co_await asio::async_connect(beast::get_lowest_layer(ws), endpoints, kAwait);
  if (connect_ec) co_return failure(connect_ec);
  if constexpr (std::is_same_v<Ws, WsStream::Tls>) {
    verify_server(ws.next_layer(), endpoint.host);
    auto [tls_ec] = co_await ws.next_layer().async_handshake(ssl::stream_base::client, kAwait);
    if (tls_ec) co_return failure(tls_ec);
  }
  websocket::response_type response;
  auto [ws_ec] = co_await ws.async_handshake(response, endpoint.authority, endpoint.target, kAwait);
  if (!ws_ec) co_return std::nullopt;
  OpenFailure refused = failure(ws_ec);
  if (response.result_int() != 0) refused.message += " (HTTP " + std::to_string(response.result_int()) + ")";
  refused.unauthorized = response.result() == beast::http::status::unauthorized;
  co_return refused;
}

}  // namespace

WsStream::WsStream(const asio::any_io_executor& executor, bool tls)
    : resolver(executor), tls_context(tls_context_for(tls)), ws(make_ws(executor, tls_context)) {}

void WsStream::abort() {
  resolver.cancel();
  boost::system::error_code ignored;
  visit([&](auto& s) { beast::get_lowest_layer(s).close(ignored); });
}

// A named coroutine rather than a lambda: g++ 12 mishandles temporaries in co_await expressions.
asio::awaitable<std::optional<OpenFailure>> open_ws_stream(WsStream& stream, const WsEndpoint& endpoint) {
  auto [resolve_ec, endpoints] = co_await stream.resolver.async_resolve(endpoint.host, endpoint.port, kAwait);
  if (resolve_ec) co_return failure(resolve_ec);
  if (auto* plain = std::get_if<WsStream::Plain>(&stream.ws)) co_return co_await upgrade(*plain, endpoints, endpoint);
  co_return co_await upgrade(std::get<WsStream::Tls>(stream.ws), endpoints, endpoint);
}

}  // namespace korvallin::realtime
