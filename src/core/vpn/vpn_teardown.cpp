#include "core/vpn/vpn_teardown.hpp"

#include <algorithm>

#include "core/vpn/dns_snapshot.hpp"
#include "core/vpn/tunnel_control.hpp"
#include "core/vpn/vpn_texts.hpp"

namespace korvallin::vpn {
namespace {

using namespace std::chrono_literals;

constexpr int kGoneChecks = 16;
constexpr auto kCheckStep = 250ms;

}  // namespace

std::optional<std::string> teardown_tunnel(VpnSystem& system, const std::filesystem::path& data_dir) {
  const auto wireguard = find_wireguard_exe(system);
  uninstall_tunnel_service(system, wireguard);
  for (int check = 0; check < kGoneChecks && tunnel_service_exists(system); ++check) system.sleep_for(kCheckStep);
  if (tunnel_service_exists(system)) {
    if (wireguard) {
      (void)run_elevated(system, vpn_root_program(), {"down"});
      system.sleep_for(800ms);
    }
    if (tunnel_service_exists(system)) {
      force_delete_tunnel_service(system);
      system.sleep_for(600ms);
    }
  }
  clear_tunnel_routes(system);
  restore_dns(system, data_dir);
  if (tunnel_service_exists(system)) return vpn_text::kTeardownFailed;
  return std::nullopt;
}

void remove_stale_tunnel(VpnSystem& system, const std::filesystem::path& data_dir) {
  if (!tunnel_service_exists(system)) return;
  uninstall_tunnel_service(system, find_wireguard_exe(system));
  restore_dns(system, data_dir);
}

boost::asio::awaitable<bool> wait_for_tunnel_service(VpnSystem& system, VpnPauses& pauses,
                                                     std::chrono::milliseconds limit) {
  const auto tries = std::max<long long>(1, limit / kCheckStep);
  for (long long i = 0; i < tries; ++i) {
    if (!tunnel_service_exists(system)) co_return true;
    if (!co_await pauses.pause(kCheckStep)) break;
  }
  co_return !tunnel_service_exists(system);
}

}  // namespace korvallin::vpn
