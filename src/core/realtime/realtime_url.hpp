// The realtime socket's address: built from the server's base URL and the access token.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvallin::realtime {

// "{ws|wss}://{host part}/api/v1/ws?access_token={token}". The result carries the token:
// never log it.
std::string realtime_url(std::string_view base_url, std::string_view access_token);

// What a connection attempt needs from a ws:// or wss:// URL.
struct WsEndpoint {
  bool tls = false;
  std::string host;       // without IPv6 brackets; used for resolution, SNI and certificate checks
  std::string port;       // "80" / "443" when the URL names none
  std::string authority;  // the Host header: the URL's host and port as written
  std::string target;     // path and query
};

// Nothing when the URL is not ws:// or wss:// or names no host.
std::optional<WsEndpoint> parse_ws_endpoint(std::string_view url);

}  // namespace korvallin::realtime
