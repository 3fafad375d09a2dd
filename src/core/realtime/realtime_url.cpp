#include "core/realtime/realtime_url.hpp"

#include <cctype>

#include <fmt/format.h>

#include "core/api/path.hpp"

namespace korvallin::realtime {
namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

void strip_leading(std::string_view& text, std::string_view prefix) {
  while (starts_with_nocase(text, prefix)) text.remove_prefix(prefix.size());
}

}  // namespace

std::string realtime_url(std::string_view base_url, std::string_view access_token) {
  // The scheme is read case-insensitively: "HTTPS://" must never fall back to a plain socket.
  const bool tls = starts_with_nocase(base_url, "https");
  std::string_view host = base_url;
  strip_leading(host, "https://");
  strip_leading(host, "http://");
  while (host.ends_with('/')) host.remove_suffix(1);
  return fmt::format("{}://{}/api/v1/ws?access_token={}", tls ? "wss" : "ws", host, api::form_encode(access_token));
}

std::optional<WsEndpoint> parse_ws_endpoint(std::string_view url) {
  WsEndpoint ep;
  if (url.starts_with("wss://")) {
    ep.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  const auto slash = url.find('/');
  ep.authority = std::string(url.substr(0, slash));
  ep.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));

  std::string_view authority = ep.authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    ep.host = std::string(authority.substr(1, close - 1));
    const auto rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const auto colon = authority.rfind(':');
    ep.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (ep.host.empty()) return std::nullopt;
  ep.port = port.empty() ? (ep.tls ? "443" : "80") : std::string(port);
  return ep;
}

}  // namespace korvallin::realtime
