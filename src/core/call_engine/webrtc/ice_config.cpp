#include "core/call_engine/webrtc/ice_config.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#ifndef KORVALLIN_STUN_FALLBACK_URL
#define KORVALLIN_STUN_FALLBACK_URL "stun:stun.l.google.com:19302"
#endif

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

std::string text_or_empty(const nlohmann::json& element, const char* key) {
  const auto found = element.find(key);
  return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

struct IceUrl {
  std::string scheme;  // stun, stuns, turn, turns
  std::string host;    // brackets kept for IPv6
  std::uint16_t port = 3478;
  std::optional<std::string> transport;
};

bool host_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'; }

std::optional<IceUrl> parse_ice_url(std::string_view url) {
  IceUrl out;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  out.scheme = std::string(url.substr(0, colon));
  if (out.scheme != "stun" && out.scheme != "stuns" && out.scheme != "turn" && out.scheme != "turns") return std::nullopt;
  if (out.scheme == "turns") out.port = 5349;
  std::string_view rest = url.substr(colon + 1);
  std::string_view query;
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view port;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos || close < 3) return std::nullopt;
    out.host = std::string(rest.substr(0, close + 1));
    for (const char c : rest.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
    }
    rest = rest.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const auto p = rest.find(':');
    out.host = std::string(rest.substr(0, p));
    if (p != std::string_view::npos) port = rest.substr(p + 1);
    if (out.host.empty()) return std::nullopt;
    for (const char c : out.host) {
      if (!host_char(c)) return std::nullopt;
    }
  }
  if (rest.find(':') != std::string_view::npos && port.empty()) return std::nullopt;
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return std::nullopt;
    out.port = static_cast<std::uint16_t>(value);
  }
  if (!query.empty()) {
    if (out.scheme.starts_with("stun") || (query != "transport=udp" && query != "transport=tcp")) return std::nullopt;
    out.transport = std::string(query.substr(10));
  }
  return out;
}

std::string percent_encoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

}  // namespace

std::string stun_fallback_url() {
  const char* chosen = std::getenv("KORVALLIN_STUN_FALLBACK_URL");
  return chosen && *chosen ? chosen : KORVALLIN_STUN_FALLBACK_URL;
}

std::vector<std::string> read_ice_urls(const nlohmann::json* urls) {
  std::vector<std::string> out;
  if (!urls) return out;
  if (urls->is_string()) {
    if (!urls->get_ref<const std::string&>().empty()) out.push_back(urls->get<std::string>());
    return out;
  }
  if (!urls->is_array()) return out;
  for (const auto& url : *urls) {
    if (url.is_string()) out.push_back(url.get<std::string>());
  }
  return out;
}

PeerConfiguration peer_configuration_from(const nlohmann::json& reply) {
  PeerConfiguration out;
  const auto servers = reply.is_object() ? reply.find("ice_servers") : reply.end();
  if (reply.is_object() && servers != reply.end() && servers->is_array()) {
    for (const auto& element : *servers) {
      const auto urls_at = element.is_object() ? element.find("urls") : element.end();
      auto urls = read_ice_urls(element.is_object() && urls_at != element.end() ? &*urls_at : nullptr);
      if (urls.empty()) continue;
      out.ice_servers.push_back({std::move(urls), text_or_empty(element, "username"), text_or_empty(element, "credential")});
    }
  }
  if (out.ice_servers.empty()) out.ice_servers.push_back({{stun_fallback_url()}, {}, {}});
  return out;
}

asio::awaitable<CallResult<PeerConfiguration>> load_peer_configuration(api::ApiClient& api) {
  auto reply = co_await api.request(api::get("/app/webrtc"));
  if (!reply) co_return std::unexpected(CallEngineError::signaling(reply.error().display()));
  co_return peer_configuration_from(*reply);
}

CallResult<StackIceServers> stack_ice_servers(const PeerConfiguration& configuration) {
  StackIceServers out;
  for (const auto& entry : configuration.ice_servers) {
    for (const auto& url : entry.urls) {
      const auto parsed = parse_ice_url(url);
      if (!parsed) return std::unexpected(CallEngineError::webrtc(fmt::format("invalid ICE server url: {}", url)));
      const std::string address = fmt::format("{}:{}", parsed->host, parsed->port);
      if (parsed->scheme.starts_with("stun")) {
        // webrtcbin speaks plain STUN only, and to one server.
        if (!out.stun && parsed->scheme == "stun") out.stun = "stun://" + address;
        continue;
      }
      std::string turn = fmt::format("{}://{}:{}@{}", parsed->scheme, percent_encoded(entry.username),
                                     percent_encoded(entry.credential), address);
      if (parsed->transport) turn += "?transport=" + *parsed->transport;
      out.turn.push_back(std::move(turn));
    }
  }
  return out;
}

}  // namespace korvallin::call_engine
