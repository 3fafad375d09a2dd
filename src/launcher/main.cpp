// Process entry of the desktop application. The host links about a hundred shared libraries, which take
// 20-40 ms to load; this small program starts the browser first, so that load runs beside the browser's
// own start, and then becomes the host.
#include <filesystem>

#include <fmt/format.h>

#include "app/config.hpp"
#include "core/secure/private_dir.hpp"
#include "host/data_dir.hpp"
#include "shell/chromium/app_browser.hpp"
#include "shell/launch.hpp"
#include "shell/single_instance.hpp"
#include "shell/start_handoff.hpp"

namespace korvallin {
namespace {

int run(int argc, const char* const* argv) {
  auto options = shell::read_launch_options(argc, argv);
  if (!options) return shell::report_fatal(options.error().display());
  const auto data_dir = host::resolve_data_dir();
  if (!data_dir) return shell::report_fatal(data_dir.error().display());
  if (auto made = create_private_directories(*data_dir); !made)
    return shell::report_fatal(
        fmt::format("cannot create the data directory {}: {}", data_dir->string(), made.error().display()));

  // A later start hands its arguments to the running copy and ends before any window exists.
  std::error_code ec;
  const shell::SecondStart me{options->args, std::filesystem::current_path(ec).string()};
  auto instance = shell::SingleInstance::claim(shell::instance_directory(*data_dir, app::kIdentifier), me);
  if (!instance) return shell::report_fatal(instance.error().display());
  if (!*instance) return 0;

  auto browser = shell::chromium::launch_app_browser(*options, *data_dir);
  if (!browser)
    return shell::report_fatal(
        fmt::format("error while running the shell application: {}", browser.error().display()));
  const auto held = (*instance)->release();
  const shell::StartHandoff handoff{
      .browser = browser->release(), .instance_lock_fd = held.lock_fd, .instance_listening_fd = held.listening_fd};
  const AppError failed = shell::exec_host(handoff, argc, argv);
  // Still here: nothing took the browser over, so it goes with this process.
  shell::chromium::BrowserProcess::adopt(handoff.browser).terminate();
  return shell::report_fatal(failed.display());
}

}  // namespace
}  // namespace korvallin

int main(int argc, char** argv) { return korvallin::run(argc, argv); }
