#include "host/setup.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include "commands/app.hpp"
#include "dispatch/dispatcher.hpp"
#include "host/app_state.hpp"
#include "host/runtime.hpp"

namespace korvallin::host {
namespace {

// Everything the command handler keeps alive: declared so that the runtime's threads
// stop before the state and dispatcher they use are destroyed.
struct Host {
  AppState state;
  std::unique_ptr<dispatch::Dispatcher> dispatcher;
  Runtime runtime{std::clamp(std::thread::hardware_concurrency(), 2u, 8u)};
};

void register_commands(dispatch::Dispatcher& d, AppState& /*state*/) {
  commands::register_app(d);
}

}  // namespace

Result<shell::CommandHandler> setup_app(const shell::SetupContext& ctx) {
  auto host = std::make_shared<Host>();
  host->state.wallet = std::make_shared<WalletService>(ctx.data_dir / "wallet");
  host->dispatcher = std::make_unique<dispatch::Dispatcher>(host->runtime.executor());
  register_commands(*host->dispatcher, host->state);
  return [host](shell::Invocation& inv) { return host->dispatcher->dispatch(inv); };
}

}  // namespace korvallin::host
