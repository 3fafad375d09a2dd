// The Chromium child: launch in app mode with the DevTools pipe on fds 3 and 4, and its end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"
#include "shell/start_handoff.hpp"

namespace korvallin::shell::chromium {

// Debian's Chromium binary itself. Its /usr/bin/chromium wrapper costs a shell and several
// helper processes per start, and prints a shell error where /dev/shm is mounted twice.
std::filesystem::path chromium_executable();

struct BrowserLaunch {
  std::filesystem::path executable = chromium_executable();
  std::filesystem::path profile_dir;
  int width = 0;
  int height = 0;
  bool disable_gpu = false;
  std::optional<std::uint16_t> debugging_port;  // tests only: an extra loopback port
  bool browser_diagnostics = false;             // Chromium's and its libraries' stderr lines pass through
  bool fake_media = false;                      // tests only: fake capture devices, no media prompt
  std::filesystem::path fake_audio_file{};      // tests only: what the fake microphone plays (WAV)
  std::filesystem::path fake_video_file{};      // tests only: what the fake camera plays (Y4M)
};

// The language of Chromium's own texts (its dialogs, the file chooser): the page's.
inline constexpr std::string_view kBrowserLanguage = "ru";

// The command line for `launch` (without the program itself).
std::vector<std::string> browser_arguments(const BrowserLaunch& launch);

// The child's environment: the host's, with Chromium's language set to the page's.
std::vector<std::string> browser_environment(char* const* host_environment);

// Whether the X display in $DISPLAY is served by Xvfb (no GPU to speak of there).
bool display_is_xvfb();

// Owns the child and the host's ends of the two pipes. Dies with the host (parent-death
// signal); the destructor ends a child that still runs.
class BrowserProcess {
 public:
  static Result<BrowserProcess> launch(const BrowserLaunch& launch);
  // The child a launch in this process started before it became the host (exec).
  static BrowserProcess adopt(const StartedBrowser& started);

  BrowserProcess(BrowserProcess&& other) noexcept;
  BrowserProcess& operator=(BrowserProcess&&) = delete;
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;
  ~BrowserProcess();

  // The host writes commands into the first (the child's fd 3) and reads replies and events
  // from the second (the child's fd 4). Ownership passes to the caller.
  int release_command_fd() { return std::exchange(command_fd_, -1); }
  int release_event_fd() { return std::exchange(event_fd_, -1); }

  // Gives the child and both pipes, still open, to the program this process becomes.
  StartedBrowser release() {
    return {.pid = std::exchange(pid_, -1), .command_fd = release_command_fd(), .event_fd = release_event_fd()};
  }

  // Asks the child to end, then waits for it (killing it when it lingers).
  void terminate();

 private:
  BrowserProcess(pid_t pid, int command_fd, int event_fd) : pid_(pid), command_fd_(command_fd), event_fd_(event_fd) {}

  pid_t pid_ = -1;
  int command_fd_ = -1;
  int event_fd_ = -1;
};

}  // namespace korvallin::shell::chromium
