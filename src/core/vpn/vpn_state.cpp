#include "core/vpn/vpn_state.hpp"

#include <optional>
#include <string>

#include "core/api/json_reply.hpp"
#include "core/vpn/dns_snapshot.hpp"
#include "core/vpn/tunnel_control.hpp"
#include "core/vpn/vpn_connect.hpp"
#include "core/vpn/vpn_files.hpp"
#include "core/vpn/vpn_names.hpp"
#include "core/vpn/vpn_status.hpp"
#include "core/vpn/vpn_teardown.hpp"
#include "core/vpn/vpn_texts.hpp"

namespace korvallin::vpn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

}  // namespace

asio::awaitable<Result<Json>> vpn_disconnect(VpnContext& vpn) {
  // The computer leaves the tunnel first, so a server that cannot be reached changes nothing.
  std::optional<std::string> failure;
  if (remove_stale_wg_config(vpn.data_dir)) failure = teardown_tunnel(*vpn.system, vpn.data_dir);
  const VpnStatus status{.region = kDefaultVpnRegion,
                         .city = kDefaultVpnCity,
                         .server = kVpnServerLabel,
                         .error = failure};
  co_await end_vpn_session(vpn.api);
  if (auto saved = save_vpn_status(vpn.data_dir, status); !saved) co_return std::unexpected(saved.error());
  co_return vpn_status_to_json(status);
}

// Keeps the saved record honest about the tunnel: never fails, save failures are ignored.
Result<Json> vpn_status(VpnContext& vpn) {
  auto& system = *vpn.system;
  VpnStatus status = load_vpn_status(vpn.data_dir);
  const bool exists = tunnel_service_exists(system);
  const bool running = tunnel_service_running(system);
  if (status.connected && !running) {
    status.connected = false;
    status.connecting = false;
    status.error = vpn_text::kStoppedWhileConnected;
    (void)save_vpn_status(vpn.data_dir, status);
  }
  if (!status.connected && !status.connecting && exists) {
    uninstall_tunnel_service(system, find_wireguard_exe(system));
    restore_dns(system, vpn.data_dir);
    if (tunnel_service_exists(system)) {
      status.error = vpn_text::kStaleTunnel;
      (void)save_vpn_status(vpn.data_dir, status);
    }
  }
  return vpn_status_to_json(status);
}

asio::awaitable<Result<Json>> vpn_info(VpnContext& vpn) {
  // A tunnel of a connection that is up or under way is no leftover.
  const VpnStatus saved = load_vpn_status(vpn.data_dir);
  if (!saved.connected && !saved.connecting) remove_stale_tunnel(*vpn.system, vpn.data_dir);
  const auto request = api::get("/vpn");
  Result<Json> last;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto reply = co_await vpn.api.request(request);
    last = api::as_answer(std::move(reply));
    if (last || attempt == 2) break;
    co_await vpn.worker.clock().pause(350ms + attempt * 450ms);
  }
  co_return last;
}

}  // namespace korvallin::vpn
