#include "host/setup.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include "commands/auth.hpp"
#include "commands/call_config.hpp"
#include "commands/chat_roles.hpp"
#include "commands/chats.hpp"
#include "commands/dev_log.hpp"
#include "commands/devices.hpp"
#include "commands/diagnostics.hpp"
#include "commands/drafts.hpp"
#include "commands/message_lists.hpp"
#include "commands/messages.hpp"
#include "commands/outbox.hpp"
#include "commands/platform.hpp"
#include "commands/public_chats.hpp"
#include "commands/stats.hpp"
#include "commands/sync.hpp"
#include "commands/totp.hpp"
#include "core/api/server_url.hpp"
#include "core/secure/token_store.hpp"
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

Result<AppState> build_app_state(const std::filesystem::path& data_dir) {
  auto tokens = open_token_store(data_dir);
  if (!tokens) return std::unexpected(tokens.error());
  auto store = cache::LocalStore::open(data_dir);
  if (!store) return std::unexpected(store.error());

  AppState state;
  state.cache = std::make_shared<cache::LocalStore>(std::move(*store));
  state.api = api::new_api_client(api::server_url(), std::move(*tokens));
  state.wallet = std::make_shared<WalletService>(data_dir / "wallet");
  state.session = std::make_shared<api::Session>(state.api, state.wallet, state.cache, api::SessionHooks{});
  return state;
}

void register_commands(dispatch::Dispatcher& d, AppState& s, const shell::SetupContext& ctx) {
  commands::register_platform(d, {.app = ctx.app});
  commands::register_call_config(d, *s.api);
  commands::register_stats(d, *s.api, *s.cache);
  commands::register_diagnostics(d, ctx.data_dir);
  commands::register_dev_log(d, ctx.data_dir);
  commands::register_auth(d, *s.api, *s.session);
  commands::register_totp(d, *s.api);
  commands::register_devices(d, *s.api, *s.session);
  commands::register_sync(d, s.api, s.cache);
  commands::register_outbox(d, s.api, s.cache);
  commands::register_chats(d, s.api, s.cache);
  commands::register_public_chats(d, s.api);
  commands::register_chat_roles(d, s.api);
  commands::register_messages(d, s.api, s.cache);
  commands::register_message_lists(d, s.api, s.cache);
  commands::register_drafts(d, s.api, s.cache);
}

}  // namespace

Result<shell::CommandHandler> setup_app(const shell::SetupContext& ctx) {
  auto state = build_app_state(ctx.data_dir);
  if (!state) return std::unexpected(state.error());
  auto host = std::make_shared<Host>();
  host->state = std::move(*state);
  host->dispatcher = std::make_unique<dispatch::Dispatcher>(host->runtime.executor());
  register_commands(*host->dispatcher, host->state, ctx);
  return [host](shell::Invocation& inv) { return host->dispatcher->dispatch(inv); };
}

}  // namespace korvallin::host
