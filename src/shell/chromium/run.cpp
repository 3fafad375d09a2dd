// The Chromium shell's event loop: browser child, DevTools session, later starts, signals.
#include <signal.h>

#include <chrono>
#include <iostream>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "shell/chromium/browser_process.hpp"
#include "shell/chromium/cdp_client.hpp"
#include "shell/chromium/page_session.hpp"
#include "shell/chromium/window_activity.hpp"
#include "shell/deep_link.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/launch.hpp"
#include "shell/router.hpp"
#include "shell/start_handoff.hpp"

namespace korvallin::shell {
namespace asio = boost::asio;
namespace {

using chromium::PageSession;
constexpr auto kBrowserCloseGrace = std::chrono::seconds(5);

class ChromiumAppHandle : public AppHandle {
 public:
  // Called once, before the event loop runs.
  void attach(std::weak_ptr<PageSession> session) { session_ = std::move(session); }

  void emit(std::string_view event, const nlohmann::json& payload) override {
    if (const auto session = session_.lock()) session->emit(event, payload);
  }
  void show_and_focus_main() override {
    if (const auto session = session_.lock()) session->show_and_focus();
  }

 private:
  std::weak_ptr<PageSession> session_;
};

// The entry names the launcher beside this executable, however this process was started.
void register_scheme_handler(const app::AppContext& context) {
  const auto applications = user_applications_dir();
  if (!applications) return;
  const auto launcher = beside_this_program(kLauncherProgram);
  if (!launcher) return;
  auto written = write_scheme_handler_entry(*applications, context.identifier(), context.product_name(),
                                            launcher->string(), context.deep_link_schemes());
  if (!written) std::cerr << "korvallin: " << written.error().display() << '\n';
}

std::shared_ptr<Router> make_router(const app::AppContext& context, asio::io_context& io,
                                    const std::shared_ptr<DeepLinkService>& deep_links,
                                    const std::shared_ptr<AppHandle>& app, std::vector<Plugin> plugins) {
  auto router = std::make_shared<Router>(
      [&context](std::string_view name, std::string_view label) { return context.plugin_command_allowed(name, label); },
      context.window().label);
  router->add_plugin(deep_links->plugin(deep_links));
  router->add_plugin(global_shortcut_plugin(io.get_executor(), app));
  for (auto& plugin : plugins) router->add_plugin(std::move(plugin));
  return router;
}

// Start-up outcome shared by the loop, the coroutine that opens the window and the set-up
// thread (whose results are posted to the loop's thread).
struct StartState {
  bool page_open = false;
  bool commands_ready = false;
  int exit_code = 0;
};

void fail_start(StartState& state, asio::io_context& io, std::string_view message) {
  state.exit_code = report_fatal(message);
  io.stop();
}

// Opens the page; a failure ends start-up.
asio::awaitable<void> open_window(std::shared_ptr<PageSession> session, asio::io_context& io, StartState& state) {
  const auto opened = co_await session->open();
  if (opened) {
    state.page_open = true;
    co_return;
  }
  fail_start(state, io, fmt::format("error while running the shell application: {}", opened.error().display()));
}

// The application's own set-up (store, services) runs while the browser starts; the page's calls
// wait for its handler.
void run_setup(const SetupHook& setup, const SetupContext& setup_context, const std::shared_ptr<Router>& router,
               const std::shared_ptr<PageSession>& session, asio::io_context& io, StartState& state) {
  Result<CommandHandler> handler = std::unexpected(AppError::other("the set-up did not finish"));
  try {
    handler = setup(setup_context);
  } catch (const std::exception& e) {
    handler = std::unexpected(AppError::other(e.what()));
  }
  asio::post(session->strand(), [handler = std::move(handler), router, session, &io, &state]() mutable {
    if (!handler) return fail_start(state, io, fmt::format("Failed to setup app: {}", handler.error().display()));
    router->set_app_handler(std::move(*handler));
    state.commands_ready = true;
    session->open_commands();
  });
}

}  // namespace

int run_application(const app::AppContext& context, const LaunchOptions& options, ShellParts parts) {
  // A browser that went away must end the write with an error, not end the host by signal.
  ::signal(SIGPIPE, SIG_IGN);
  auto browser = chromium::BrowserProcess::adopt(parts.browser);
  asio::io_context io;
  auto cdp = chromium::CdpClient::create(io, browser.release_command_fd(), browser.release_event_fd());
  auto app = std::make_shared<ChromiumAppHandle>();
  auto deep_links = std::make_shared<DeepLinkService>(context.deep_link_schemes());
  deep_links->take_start_arguments(options.args);
  register_scheme_handler(context);
  auto router = make_router(context, io, deep_links, app, std::move(parts.plugins));
  auto session =
      std::make_shared<PageSession>(cdp, chromium::PageConfig{&context, parts.data_dir / "media_cache", router, options.developer_tools,
                                                           options.test_damaged_asset});
  app->attach(session);
  // The page hears of its window's focus and minimising from the display, as Chromium may not pass them on.
  const auto activity = chromium::WindowActivity::start(io.get_executor(), parts.browser.pid, [app](bool active) {
    app->emit(chromium::kWindowActivityEvent, {{"active", active}});
  });
  if (!activity) std::cerr << "korvallin: " << activity.error().display() << '\n';
  if (parts.instance) {
    parts.instance->serve(io.get_executor(), [deep_links, app](SecondStart start) {
      deep_links->take_second_start(start.args, *app);
      app->show_and_focus_main();
    });
  }
  // Chromium writes the page's local storage to disk only when it closes itself: a stop asks it to close, and ends
  // the host once it has (the closed pipe stops `io`), or after a grace period.
  asio::signal_set stop_signals(io, SIGINT, SIGTERM, SIGHUP);
  asio::steady_timer close_grace(io);
  stop_signals.async_wait([&io, &close_grace, cdp](boost::system::error_code, int) {
    cdp->send("Browser.close");
    close_grace.expires_after(kBrowserCloseGrace);
    close_grace.async_wait([&io](boost::system::error_code) { io.stop(); });
  });

  StartState state;
  const SetupContext setup_context{.data_dir = parts.data_dir, .app = app, .window = true};
  // Joined before anything it uses goes (it is destroyed first), and before `io` it posts to.
  std::jthread setup_thread([&] { run_setup(parts.setup, setup_context, router, session, io, state); });
  cdp->start([session](const chromium::CdpEvent& event) { session->on_event(event); }, [&io] { io.stop(); });
  asio::co_spawn(cdp->strand(), open_window(session, io, state), asio::detached);
  io.run();
  // Its acceptor lives on `io`, which ends with this function; its lock goes with `parts`, after
  // the browser and the host are gone.
  if (parts.instance) parts.instance->stop_serving();
  if (!(state.page_open && state.commands_ready) && state.exit_code == 0) {
    state.exit_code =
        report_fatal("error while running the shell application: the browser window closed during start-up");
  }
  browser.terminate();
  return state.exit_code;
}

}  // namespace korvallin::shell
