#include "commands/vpn.hpp"

#include <optional>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/vpn/vpn_connect.hpp"
#include "core/vpn/vpn_state.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using dispatch::params;
using Answer = asio::awaitable<Result<Json>>;

struct VpnFamily {
  VpnFamily(api::ApiClient& api, VpnOptions options)
      : api(api),
        data_dir(std::move(options.data_dir)),
        system(options.platform ? std::move(options.platform) : vpn::make_linux_vpn_system()),
        worker(options.clock ? std::move(options.clock) : vpn::make_timer_clock()) {}

  api::ApiClient& api;
  std::filesystem::path data_dir;
  std::shared_ptr<vpn::VpnSystem> system;
  vpn::VpnWorker worker;
};

// How a command meets a connect in progress.
enum class Turn { waits, stops_connect, is_connect };

// The body runs on the VPN thread in its turn; the runtime thread that started it only waits.
template <class Body>
auto on_vpn_thread(std::shared_ptr<VpnFamily> family, Turn turn, Body body) {
  return [family = std::move(family), turn, body]() -> Answer {
    auto loop = co_await asio::this_coro::executor;
    VpnFamily* f = family.get();  // `family` outlives the run: this frame holds it until the run ends
    auto run = [f, loop, turn, body]() -> Answer {
      const vpn::VpnTicket ticket = f->worker.arrive(turn != Turn::waits);
      auto held = co_await f->worker.turn().lock();
      vpn::VpnContext vpn{.data_dir = f->data_dir, .system = f->system, .worker = f->worker, .api = f->api, .loop = loop};
      if (turn != Turn::is_connect) co_return co_await body(vpn, ticket);
      f->worker.connect_running(ticket);
      struct Done {
        vpn::VpnWorker& worker;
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
  d.task("vpn_connect", params(), on_vpn_thread(family, Turn::is_connect, vpn::vpn_connect));
  d.task("vpn_disconnect", params(),
         on_vpn_thread(family, Turn::stops_connect, [](vpn::VpnContext& vpn, vpn::VpnTicket) { return vpn::vpn_disconnect(vpn); }));
  d.task("vpn_status", params(), on_vpn_thread(family, Turn::waits, [](vpn::VpnContext& vpn, vpn::VpnTicket) -> Answer {
           co_return vpn::vpn_status(vpn);
         }));
  d.task("vpn_info", params(),
         on_vpn_thread(family, Turn::waits, [](vpn::VpnContext& vpn, vpn::VpnTicket) { return vpn::vpn_info(vpn); }));
}

}  // namespace korvallin::commands
