#include "commands/vpn.hpp"

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "commands/vpn_connect.hpp"
#include "commands/vpn_teardown.hpp"
#include "commands/vpn_texts.hpp"
#include "core/api/json_reply.hpp"
#include "core/vpn/dns_snapshot.hpp"
#include "core/vpn/tunnel_control.hpp"
#include "core/vpn/vpn_files.hpp"
#include "core/vpn/vpn_names.hpp"
#include "core/vpn/vpn_status.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using dispatch::params;
using vpn::VpnStatus;
using Answer = asio::awaitable<Result<Json>>;

struct VpnFamily {
  VpnFamily(api::ApiClient& api, VpnOptions options)
      : api(api),
        data_dir(std::move(options.data_dir)),
        system(options.platform ? std::move(options.platform) : vpn::make_linux_vpn_system()),
        worker(options.clock ? std::move(options.clock) : make_timer_clock()) {}

  api::ApiClient& api;
  std::filesystem::path data_dir;
  std::shared_ptr<vpn::VpnSystem> system;
  VpnWorker worker;
};

// How a command meets a connect in progress.
enum class Turn { waits, stops_connect, is_connect };

Answer vpn_disconnect(VpnContext& vpn) {
  // The computer leaves the tunnel first, so a server that cannot be reached changes nothing.
  std::optional<std::string> failure;
  if (vpn::remove_stale_wg_config(vpn.data_dir)) failure = teardown_tunnel(*vpn.system, vpn.data_dir);
  const VpnStatus status{.region = vpn::kDefaultVpnRegion,
                         .city = vpn::kDefaultVpnCity,
                         .server = vpn::kVpnServerLabel,
                         .error = failure};
  co_await end_vpn_session(vpn.api);
  if (auto saved = vpn::save_vpn_status(vpn.data_dir, status); !saved) co_return std::unexpected(saved.error());
  co_return vpn::vpn_status_to_json(status);
}

// Keeps the saved record honest about the tunnel: never fails, save failures are ignored.
Result<Json> vpn_status(VpnContext& vpn) {
  auto& system = *vpn.system;
  VpnStatus status = vpn::load_vpn_status(vpn.data_dir);
  const bool exists = vpn::tunnel_service_exists(system);
  const bool running = vpn::tunnel_service_running(system);
  if (status.connected && !running) {
    status.connected = false;
    status.connecting = false;
    status.error = vpn_text::kStoppedWhileConnected;
    (void)vpn::save_vpn_status(vpn.data_dir, status);
  }
  if (!status.connected && !status.connecting && exists) {
    vpn::uninstall_tunnel_service(system, vpn::find_wireguard_exe(system));
    vpn::restore_dns(system, vpn.data_dir);
    if (vpn::tunnel_service_exists(system)) {
      status.error = vpn_text::kStaleTunnel;
      (void)vpn::save_vpn_status(vpn.data_dir, status);
    }
  }
  return vpn::vpn_status_to_json(status);
}

Answer vpn_info(VpnContext& vpn) {
  // A tunnel of a connection that is up or under way is no leftover.
  const VpnStatus saved = vpn::load_vpn_status(vpn.data_dir);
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

// The body runs on the VPN thread in its turn; the runtime thread that started it only waits.
template <class Body>
auto on_vpn_thread(std::shared_ptr<VpnFamily> family, Turn turn, Body body) {
  return [family = std::move(family), turn, body]() -> Answer {
    auto loop = co_await asio::this_coro::executor;
    VpnFamily* f = family.get();  // `family` outlives the run: this frame holds it until the run ends
    auto run = [f, loop, turn, body]() -> Answer {
      const VpnTicket ticket = f->worker.arrive(turn != Turn::waits);
      auto held = co_await f->worker.turn().lock();
      VpnContext vpn{.data_dir = f->data_dir, .system = f->system, .worker = f->worker, .api = f->api, .loop = loop};
      if (turn != Turn::is_connect) co_return co_await body(vpn, ticket);
      f->worker.connect_running(ticket);
      struct Done {
        VpnWorker& worker;
        ~Done() { worker.connect_running(std::nullopt); }
      } done{f->worker};
      co_return co_await body(vpn, ticket);
    };
    co_return co_await asio::co_spawn(f->worker.executor(), run, asio::use_awaitable);
  };
}

}  // namespace

void register_vpn(dispatch::Dispatcher& d, api::ApiClient& api, VpnOptions options) {
  auto family = std::make_shared<VpnFamily>(api, std::move(options));
  d.task("vpn_connect", params(), on_vpn_thread(family, Turn::is_connect, vpn_connect));
  d.task("vpn_disconnect", params(),
         on_vpn_thread(family, Turn::stops_connect, [](VpnContext& vpn, VpnTicket) { return vpn_disconnect(vpn); }));
  d.task("vpn_status", params(), on_vpn_thread(family, Turn::waits, [](VpnContext& vpn, VpnTicket) -> Answer {
           co_return vpn_status(vpn);
         }));
  d.task("vpn_info", params(),
         on_vpn_thread(family, Turn::waits, [](VpnContext& vpn, VpnTicket) { return vpn_info(vpn); }));
}

}  // namespace korvallin::commands
