#include "host/setup.hpp"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>

#include "commands/auth.hpp"
#include "commands/blocks.hpp"
#include "commands/call_config.hpp"
#include "commands/calls.hpp"
#include "commands/call_engine.hpp"
#include "core/call_engine/platform/pulse_audio_facility.hpp"
#include "core/call_engine/webrtc/gst_media_peer.hpp"
#include "commands/chat_roles.hpp"
#include "commands/chats.hpp"
#include "commands/contacts.hpp"
#include "commands/dev_log.hpp"
#include "commands/devices.hpp"
#include "commands/diagnostics.hpp"
#include "commands/drafts.hpp"
#include "commands/livekit_ws.hpp"
#include "commands/media.hpp"
#include "commands/message_lists.hpp"
#include "commands/messages.hpp"
#include "commands/mobile.hpp"
#include "commands/outbox.hpp"
#include "commands/platform.hpp"
#include "commands/profile.hpp"
#include "commands/public_chats.hpp"
#include "commands/push.hpp"
#include "commands/realtime.hpp"
#include "commands/reports.hpp"
#include "commands/settings.hpp"
#include "commands/stats.hpp"
#include "commands/sync.hpp"
#include "commands/totp.hpp"
#include "commands/updates.hpp"
#include "commands/wallet.hpp"
#include "commands/wallet_backup.hpp"
#include "commands/wallet_custodial.hpp"
#include "commands/wallet_reads.hpp"
#include "commands/wallet_send.hpp"
#include "commands/vpn.hpp"
#include "core/api/server_url.hpp"
#include "core/media/media_fetch.hpp"
#include "core/secure/atomic_file.hpp"
#include "core/secure/key_source.hpp"
#include "core/secure/token_store.hpp"
#include "core/updates/progress.hpp"
#include "dispatch/dispatcher.hpp"
#include "host/app_state.hpp"
#include "host/data_dir.hpp"
#include "host/runtime.hpp"

namespace korvallin::host {
namespace {

constexpr auto kShutdownLimit = std::chrono::milliseconds(500);
// Far longer than any write in progress takes, so a second process's write is never cut short.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(10);

// Everything the command handler keeps alive. The runtime comes first because the services run
// on it; its threads are joined before the services they use are destroyed.
struct Host {
  Runtime runtime{std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u)};
  AppState state;
  std::unique_ptr<dispatch::Dispatcher> dispatcher;

  // What is in flight ends first (transfers answered with Network, the socket closed), so the
  // whole stop stays well under a second.
  ~Host() {
    if (state.realtime) state.realtime->stop();
    if (state.api) state.api->shutdown(kShutdownLimit);
    runtime.stop();
  }
};

std::shared_ptr<realtime::RealtimeLink> new_realtime_link(Runtime& runtime, std::shared_ptr<api::ApiClient> api,
                                                          std::shared_ptr<cache::LocalStore> store,
                                                          std::shared_ptr<shell::AppHandle> app) {
  return std::make_shared<realtime::RealtimeLink>(realtime::RealtimeOptions{
      .executor = runtime.executor(),
      .auth = commands::realtime_auth(std::move(api)),
      .emit = commands::store_first(std::move(store), runtime.executors().blocking,
                                    [app = std::move(app)](std::string_view event, const nlohmann::json& payload) {
                                      if (app) app->emit(event, payload);  // the headless runner's tests may run without one
                                    }),
  });
}

// Calls carry their sound through GStreamer's WebRTC stack and the machine's PulseAudio server.
std::shared_ptr<call_engine::CallEngine> new_call_engine(Runtime& runtime, std::shared_ptr<api::ApiClient> api,
                                                        std::shared_ptr<shell::AppHandle> app) {
  auto audio = call_engine::pulse_audio_facility();
  return call_engine::CallEngine::create({
      .executor = runtime.executor(),
      .api = std::move(api),
      .media = call_engine::gstreamer_media(audio),
      .audio = audio,
      .emit = [app = std::move(app)](std::string_view event, const Json& payload) {
        if (app) app->emit(event, nlohmann::json(payload));
      },
  });
}

Result<AppState> build_app_state(const shell::SetupContext& ctx, Runtime& runtime) {
  const auto& data_dir = ctx.data_dir;
  auto tokens = open_token_store(data_dir);
  if (!tokens) return std::unexpected(tokens.error());
  auto store = cache::LocalStore::open(data_dir);
  if (!store) return std::unexpected(store.error());

  AppState state;
  state.cache = std::make_shared<cache::LocalStore>(std::move(*store));
  state.api = api::new_api_client(runtime.executor(), api::server_url(), std::move(*tokens));
  state.wallet = std::make_shared<WalletService>(data_dir / "wallet");
  state.api->on_tokens_unsaved([app = ctx.app] {
    if (app) app->emit(kTokensUnsavedEvent, nullptr);
  });
  state.realtime = new_realtime_link(runtime, state.api, state.cache, ctx.app);
  state.session = std::make_shared<session::Session>(
      state.api, state.wallet, state.cache,
      session::SessionHooks{.start_realtime = [link = state.realtime] { link->start(); },
                            .stop_realtime = [link = state.realtime] { link->stop(); }});
  if (auto held = state.session->hold_store_for_session(); !held) return std::unexpected(held.error());
  state.call_engine = new_call_engine(runtime, state.api, ctx.app);
  state.livekit_sockets = std::make_shared<realtime::LiveKitSocketRegistry>(
      runtime.executor(), [app = ctx.app](const nlohmann::json& event) {
        if (app) app->emit(realtime::kLiveKitSocketEvent, event);
      });
  return state;
}

// A signed-out window asks for its sign-in code now, while the browser starts.
std::shared_ptr<commands::EarlyQrCode> early_qr_code(Runtime& runtime, api::ApiClient& api,
                                                     const shell::SetupContext& ctx) {
  auto early = std::make_shared<commands::EarlyQrCode>();
  if (!ctx.window || api.has_session()) return early;
  if (auto machine = commands::app_machine_id(commands::PlatformOptions{}.machine_id_file))
    early->start(runtime.executor(), api, commands::desktop_qr_device(*machine));
  return early;
}

void register_commands(dispatch::Dispatcher& d, AppState& s, const shell::SetupContext& ctx,
                       std::shared_ptr<commands::EarlyQrCode> early_qr) {
  commands::register_platform(d, {.app = ctx.app});
  commands::register_call_config(d, *s.api);
  commands::register_calls(d, *s.api);
  commands::register_stats(d, *s.api, *s.cache);
  commands::register_diagnostics(d, ctx.data_dir);
  commands::register_dev_log(d, ctx.data_dir);
  commands::register_auth(d, *s.api, *s.session);
  commands::register_realtime(d, *s.realtime, *s.api);
  commands::register_totp(d, *s.api);
  commands::register_devices(d, *s.api, *s.session, std::move(early_qr));
  commands::register_sync(d, s.api, s.cache);
  commands::register_outbox(d, s.api, s.cache);
  commands::register_chats(d, s.api, s.cache);
  commands::register_public_chats(d, s.api);
  commands::register_chat_roles(d, s.api);
  commands::register_messages(d, s.api, s.cache);
  commands::register_message_lists(d, s.api, s.cache);
  commands::register_drafts(d, s.api, s.cache);
  commands::register_wallet(d, *s.api, *s.wallet);
  auto wallet_chains = std::make_shared<commands::ChainRegistry>();
  commands::register_wallet_reads(d, *s.api, *s.wallet, wallet_chains);
  commands::register_wallet_send(d, *s.api, *s.wallet, wallet_chains);
  commands::register_wallet_backup(d, *s.api, *s.wallet);
  commands::register_wallet_custodial(d, *s.api);
  commands::register_vpn(d, *s.api, {.data_dir = ctx.data_dir});
  commands::register_mobile(d);
  commands::register_profile(d, s.api, s.cache);
  commands::register_contacts(d, s.api, s.cache);
  commands::register_blocks(d, s.api, s.cache);
  commands::register_reports(d, s.api);
  commands::register_settings(d, s.api, s.cache);
  commands::register_push(d, s.api);
  commands::register_media(d, s.api, s.cache);
  commands::register_call_engine(d, s.call_engine);
  commands::register_livekit_ws(d, s.livekit_sockets);
  commands::register_updates(d, *s.api, {.updates_folder = resolve_updates_dir().value_or(std::filesystem::path()),
                                         .progress = [app = ctx.app](const nlohmann::json& payload) {
                                           if (app) app->emit(updates::kProgressEvent, payload);
                                         }});
}

}  // namespace

// A kill between a write's create and rename leaves a temporary file behind, which may hold a
// secret, and a kill mid-download a part of a media file; nothing else would ever remove them.
// Off the start's path, on the blocking pool.
void sweep_stale_temporary_files(Runtime& runtime, const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> dirs{data_dir};
  if (auto key_file = default_key_file()) dirs.push_back(key_file->parent_path());
  boost::asio::post(runtime.executors().blocking, [dirs = std::move(dirs), media = data_dir / "media_cache"] {
    for (const auto& dir : dirs) (void)remove_stale_temporary_files(dir, kStaleTemporaryAge);
    (void)media::remove_abandoned_parts(media);
  });
}

namespace {

Result<std::shared_ptr<Host>> start_host(const shell::SetupContext& ctx) {
  auto host = std::make_shared<Host>();
  sweep_stale_temporary_files(host->runtime, ctx.data_dir);
  auto state = build_app_state(ctx, host->runtime);
  if (!state) return std::unexpected(state.error());
  host->state = std::move(*state);
  auto early_qr = early_qr_code(host->runtime, *host->state.api, ctx);
  host->dispatcher = std::make_unique<dispatch::Dispatcher>(host->runtime.executors());
  register_commands(*host->dispatcher, host->state, ctx, std::move(early_qr));
  return host;
}

}  // namespace

Result<shell::CommandHandler> setup_app(const shell::SetupContext& ctx) {
  auto host = start_host(ctx);
  if (!host) return std::unexpected(host.error());
  return [host = std::move(*host)](shell::Invocation& inv) { return host->dispatcher->dispatch(inv); };
}

Result<std::vector<std::string>> app_command_names(const shell::SetupContext& ctx) {
  auto host = start_host(ctx);
  if (!host) return std::unexpected(host.error());
  return (*host)->dispatcher->names();
}

}  // namespace korvallin::host
