// How the process entry hands the application to the shell: launch options and the parts it registers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "error.hpp"
#include "shell/shell.hpp"
#include "shell/single_instance.hpp"
#include "shell/start_handoff.hpp"

namespace korvallin::shell {

struct LaunchOptions {
  std::vector<std::string> args;                    // argv, program path first, shell options removed
  std::optional<std::uint16_t> test_devtools_port;  // tests only: an extra loopback DevTools port
  bool developer_tools = false;                     // the window may open DevTools
  bool verbose = false;                             // the browser's own diagnostics reach standard error
  bool test_fake_media = false;                     // tests only: fake camera and microphone, no prompt
  std::filesystem::path test_fake_audio_file{};     // tests only: a WAV the fake microphone plays (empty: a beep)
  std::filesystem::path test_fake_video_file{};     // tests only: a Y4M the fake camera plays (empty: a pattern)
  std::string test_damaged_asset;                   // tests only: the first app file under this path arrives damaged
};

// Reads argv: `--devtools`, `--verbose`, and in builds made for tests `--test-devtools-port N`,
// `--test-fake-media`, `--test-fake-audio-file WAV` and `--test-fake-video-file Y4M` (either file
// also turns the fake devices on) and `--test-damage-asset-once PATH`; a build for users refuses each of these.
// Nothing comes from the environment, which other programs of the session may have set.
Result<LaunchOptions> read_launch_options(int argc, const char* const* argv);

struct ShellParts {
  std::filesystem::path data_dir;
  std::unique_ptr<SingleInstance> instance;  // claimed already; the shell serves later starts through it
  std::vector<Plugin> plugins;               // groups after the shell's own deep-link and global-shortcut
  SetupHook setup;
  StartedBrowser browser;                    // started by the launcher; the shell drives it and ends it
};

// Opens the window on the application's page and runs its event loop on the calling
// thread until the window closes. Returns the process exit code: 0 after the window
// closed, 101 when start-up failed (already reported to the user).
int run_application(const app::AppContext& context, const LaunchOptions& options, ShellParts parts);

// The exit code of a start that failed.
inline constexpr int kStartupFailed = 101;

// Writes a fatal start-up message to standard error and, when a display exists, shows it in a message box;
// returns kStartupFailed.
int report_fatal(std::string_view message);

}  // namespace korvallin::shell
