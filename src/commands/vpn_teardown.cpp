#include "commands/vpn_teardown.hpp"

#include <algorithm>

#include "commands/vpn_texts.hpp"
#include "core/vpn/dns_snapshot.hpp"
#include "core/vpn/tunnel_control.hpp"

namespace korvallin::commands {
namespace {

using namespace std::chrono_literals;

constexpr int kGoneChecks = 16;
constexpr auto kCheckStep = 250ms;

}  // namespace

std::optional<std::string> teardown_tunnel(vpn::VpnSystem& system, const std::filesystem::path& data_dir) {
  const auto wireguard = vpn::find_wireguard_exe(system);
  vpn::uninstall_tunnel_service(system, wireguard);
  for (int check = 0; check < kGoneChecks && vpn::tunnel_service_exists(system); ++check) system.sleep_for(kCheckStep);
  if (vpn::tunnel_service_exists(system)) {
    if (wireguard) {
      (void)vpn::run_elevated(system, vpn::vpn_root_program(), {"down"});
      system.sleep_for(800ms);
    }
    if (vpn::tunnel_service_exists(system)) {
      vpn::force_delete_tunnel_service(system);
      system.sleep_for(600ms);
    }
  }
  vpn::clear_tunnel_routes(system);
  vpn::restore_dns(system, data_dir);
  if (vpn::tunnel_service_exists(system)) return vpn_text::kTeardownFailed;
  return std::nullopt;
}

void remove_stale_tunnel(vpn::VpnSystem& system, const std::filesystem::path& data_dir) {
  if (!vpn::tunnel_service_exists(system)) return;
  vpn::uninstall_tunnel_service(system, vpn::find_wireguard_exe(system));
  vpn::restore_dns(system, data_dir);
}

boost::asio::awaitable<bool> wait_for_tunnel_service(vpn::VpnSystem& system, VpnPauses& pauses,
                                                     std::chrono::milliseconds limit) {
  const auto tries = std::max<long long>(1, limit / kCheckStep);
  for (long long i = 0; i < tries; ++i) {
    if (!vpn::tunnel_service_exists(system)) co_return true;
    if (!co_await pauses.pause(kCheckStep)) break;
  }
  co_return !vpn::tunnel_service_exists(system);
}

}  // namespace korvallin::commands
