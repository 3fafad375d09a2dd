#include "app/config.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvallin::app {
namespace {

// The service's host names are deployment settings (CMake cache variables, see docs/assets.md).
constexpr std::string_view kServiceDomain = KORVALLIN_SERVICE_DOMAIN;
constexpr std::string_view kServiceSecondDomain = KORVALLIN_SERVICE_SECOND_DOMAIN;
constexpr std::string_view kCallHostLabel = KORVALLIN_CALL_HOST_LABEL;

using Sources = std::vector<std::string>;

// Sub-domains, main domain, the call host under the second and the main domain: where the service's
// conference and media live, on any port (a conference server listens on its own, 7880 commonly).
Sources service_hosts() {
  return {"*." + std::string(kServiceDomain) + ":*", std::string(kServiceDomain) + ":*",
          std::string(kCallHostLabel) + "." + std::string(kServiceSecondDomain) + ":*",
          std::string(kCallHostLabel) + "." + std::string(kServiceDomain) + ":*"};
}

Sources with_scheme(std::string_view scheme, const Sources& hosts) {
  Sources out;
  for (const auto& host : hosts) out.push_back(std::string(scheme) + host);
  return out;
}

bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '[' || c == ']';
}

// The domains the build lets the hosted conference load its script and frame from (comma-separated;
// empty in shipped builds).
Sources hosted_conference_origins() {
  Sources hosts;
  std::string_view list = KORVALLIN_HOSTED_CONFERENCE_DOMAINS;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view host = list.substr(0, comma);
    while (!host.empty() && host.front() == ' ') host.remove_prefix(1);
    while (!host.empty() && host.back() == ' ') host.remove_suffix(1);
    if (!host.empty() && std::ranges::all_of(host, is_host_character)) hosts.emplace_back(host);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return with_scheme("https://", hosts);
}

struct ServerOrigins {
  Sources web;     // "http(s)://host[:port]"
  Sources socket;  // the same host with "ws" for "http", "wss" for "https"
};

// Nothing for a URL that is not http(s), or whose host could change the policy's meaning (a
// blank, ";", a quote).
ServerOrigins server_origins(std::string_view server_url) {
  for (const auto& [web, socket] : {std::pair<std::string_view, std::string_view>{"https://", "wss://"},
                                    std::pair<std::string_view, std::string_view>{"http://", "ws://"}}) {
    if (!server_url.starts_with(web)) continue;
    const std::string_view rest = server_url.substr(web.size());
    const std::string host(rest.substr(0, rest.find_first_of("/?#")));
    if (host.empty() || !std::ranges::all_of(host, is_host_character)) return {};
    return {{std::string(web) + host}, {std::string(socket) + host}};
  }
  return {};
}

// Only the app origin, which the shell alone answers: the page's calls reach the host through the
// bridge, never over a URL, so no IPC scheme or loopback name is named (a local program could
// answer there). No 'unsafe-eval': nothing in the bundle compiles code from text.
Sources default_sources() { return {"'self'", std::string(kPageOrigin), "'unsafe-inline'"}; }

Sources concat(Sources head, const Sources& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Pictures and media: the page origin (also the media cache under /__media/), the server and the
// service's media hosts.
Sources media_sources(const ServerOrigins& server) {
  return concat(concat({"'self'", std::string(kPageOrigin)}, server.web), with_scheme("https://", service_hosts()));
}

}  // namespace

WindowConfig main_window() {
  return {.label = std::string(kMainWindowLabel),
          .title = std::string(kProductName),
          .url = "index.html",
          .width = 1180,
          .height = 760,
          .min_width = 860,
          .min_height = 560,
          .center = true};
}

ContentSecurityPolicy configured_policy(std::string_view server_url) {
  const ServerOrigins server = server_origins(server_url);
  return ContentSecurityPolicy({
      {"default-src", default_sources()},
      // Scripts come from the bundle only, and from the build's hosted-conference domains.
      {"script-src", concat(default_sources(), hosted_conference_origins())},
      {"frame-src", concat({"'self'"}, hosted_conference_origins())},
      {"connect-src",
       concat(concat({"'self'", std::string(kPageOrigin)}, concat(server.web, server.socket)),
              concat(with_scheme("https://", service_hosts()), with_scheme("wss://", service_hosts())))},
      {"media-src", concat(media_sources(server), {"blob:", "data:"})},
      {"img-src", concat(media_sources(server), {"data:", "blob:"})},
      // No <base> to redirect the page's relative links, no plug-ins, no framing of the app by anyone.
      {"base-uri", {"'none'"}},
      {"object-src", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
  });
}

}  // namespace korvallin::app
