#include "core/vpn/vpn_probe.hpp"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "core/api/http_transport.hpp"
#include "core/vpn/address_text.hpp"
#include "core/vpn/text_fields.hpp"
#include "core/vpn/tunnel_control.hpp"
#include "core/vpn/vpn_texts.hpp"

namespace korvallin::vpn {
namespace {

using namespace std::chrono_literals;

constexpr int kProbeRounds = 3;
constexpr auto kRoundPause = 400ms;
// The first resolver's answer is a small text page; the others answer their root.
constexpr std::string_view kProbePaths[] = {"/cdn-cgi/trace", "/", "/"};

std::optional<ProbeHost> probe_host(std::string_view text) {
  text = trim_whitespace(text);
  const auto colon = text.find(':');
  const std::string_view address = text.substr(0, colon);
  if (!is_ipv4_address(address)) return std::nullopt;
  if (colon != std::string_view::npos && !is_endpoint(text)) return std::nullopt;
  return ProbeHost{std::string(address), std::string(text)};
}

std::optional<std::vector<ProbeHost>> parse_probe_hosts(std::string_view text) {
  std::vector<ProbeHost> hosts;
  while (true) {
    const auto comma = text.find(',');
    auto host = probe_host(text.substr(0, comma));
    if (!host) return std::nullopt;
    hosts.push_back(std::move(*host));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (hosts.size() != std::size(kProbePaths)) return std::nullopt;
  return hosts;
}

std::unique_ptr<api::HttpTransport> probe_client(const boost::asio::any_io_executor& loop, std::string& failure) {
  try {
    return std::make_unique<api::HttpTransport>(loop, api::HttpSettings{.user_agent = "TARNIVElkos/vpn-health",
                                                                       .connect_timeout = 3000ms,
                                                                       .total_timeout = 3000ms,
                                                                       .use_proxy = false});
  } catch (const std::exception& e) {
    failure = e.what();
    return nullptr;
  }
}

}  // namespace

std::vector<ProbeHost> probe_hosts() {
  if (const char* configured = std::getenv("KORVALLIN_VPN_PROBE_HOSTS")) {
    if (auto hosts = parse_probe_hosts(configured)) return *hosts;
  }
  return parse_probe_hosts(KORVALLIN_VPN_PROBE_HOSTS).value_or(std::vector<ProbeHost>{});
}

boost::asio::awaitable<std::optional<std::string>> check_internet(VpnContext& vpn, VpnPauses& pauses) {
  const auto hosts = probe_hosts();
  for (std::size_t i = 0; i < 2 && i < hosts.size(); ++i) {
    if (ping_host(*vpn.system, hosts[i].address)) co_return std::nullopt;
  }
  std::string failure;
  auto client = probe_client(vpn.loop, failure);
  if (!client) co_return failure;
  for (int round = 0; round < kProbeRounds; ++round) {
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      if (pauses.stopped()) co_return vpn_text::kCancelled;
      api::HttpRequest request;
      request.url = "http://" + hosts[i].authority + std::string(kProbePaths[i]);
      request.platform_header = false;
      auto reply = co_await client->send(request);
      if (reply && reply->status >= 200 && reply->status <= 499) co_return std::nullopt;
    }
    if (!co_await pauses.pause(kRoundPause)) co_return vpn_text::kCancelled;
  }
  co_return vpn_text::kNoInternet;
}

}  // namespace korvallin::vpn
