#include "app/config.hpp"

#include <vector>

namespace korvallin::app {
namespace {

// The service's host names are deployment settings (CMake cache variables, see docs/assets.md).
constexpr std::string_view kServiceDomain = KORVALLIN_SERVICE_DOMAIN;
constexpr std::string_view kServiceSecondDomain = KORVALLIN_SERVICE_SECOND_DOMAIN;
constexpr std::string_view kCallHostLabel = KORVALLIN_CALL_HOST_LABEL;

constexpr std::string_view kIpcScheme = "ipc:";
constexpr std::string_view kIpcHttp = "http://ipc.localhost";
constexpr std::string_view kIpcHttps = "https://ipc.localhost";
constexpr std::string_view kFileAssetScheme = "asset:";
constexpr std::string_view kFileAssetHttps = "https://asset.localhost";
constexpr std::string_view kFileAssetHttp = "http://asset.localhost";

using Sources = std::vector<std::string>;

std::string page_origin_http() { return "http://" + std::string(kPageOrigin.substr(kPageOrigin.find("://") + 3)); }

std::string https(std::string_view host, std::string_view port = {}) {
  return "https://" + std::string(host) + (port.empty() ? "" : ":" + std::string(port));
}

std::string wss(std::string_view host, std::string_view port = {}) {
  return "wss://" + std::string(host) + (port.empty() ? "" : ":" + std::string(port));
}

// Sub-domains, main domain, its second port, the call host under the second and the main domain.
Sources service_origins() {
  return {"https://*." + std::string(kServiceDomain), https(kServiceDomain), https(kServiceDomain, "8443"),
          https(std::string(kCallHostLabel) + "." + std::string(kServiceSecondDomain)),
          https(std::string(kCallHostLabel) + "." + std::string(kServiceDomain))};
}

// No 'unsafe-eval': nothing in the bundle compiles code from text.
Sources default_sources() {
  return {"'self'", std::string(kIpcScheme), std::string(kIpcHttp), std::string(kPageOrigin), "'unsafe-inline'"};
}

Sources concat(Sources head, const Sources& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Pictures and media: the page origin (also the media cache under /__media/), the file-asset
// origins, and any web origin.
Sources media_sources() {
  return {"'self'", std::string(kPageOrigin), page_origin_http(), std::string(kFileAssetScheme),
          std::string(kFileAssetHttps), std::string(kFileAssetHttp), "http://*:*", "https://*:*"};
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

ContentSecurityPolicy configured_policy() {
  return ContentSecurityPolicy({
      {"default-src", default_sources()},
      {"script-src", concat(default_sources(), service_origins())},
      {"frame-src", concat({"'self'"}, service_origins())},
      {"connect-src",
       {"'self'", std::string(kIpcScheme), std::string(kIpcHttp), std::string(kIpcHttps), std::string(kPageOrigin),
        page_origin_http(), wss(kServiceDomain), wss(kServiceDomain, "8443"),
        // Any port: a bare "*" host admits only the scheme's default port, and conference servers
        // listen on their own (7880 is the usual one).
        "wss://*:*", "ws://*:*", "http://*:*", "https://*:*"}},
      {"media-src", concat(media_sources(), {"blob:", "data:"})},
      {"img-src", concat(media_sources(), {"data:", "blob:"})},
      // No <base> to redirect the page's relative links, no plug-ins, no framing of the app by anyone.
      {"base-uri", {"'none'"}},
      {"object-src", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
  });
}

}  // namespace korvallin::app
