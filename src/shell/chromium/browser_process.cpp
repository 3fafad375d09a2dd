#include "shell/chromium/browser_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fmt/format.h>

namespace korvallin::shell::chromium {
namespace {

constexpr int kChildCommandFd = 3;
constexpr int kChildEventFd = 4;
constexpr auto kGraceBeforeKill = std::chrono::seconds(5);
// Below this much free shared memory Chromium crashes in its GPU and renderer code (what the
// Debian wrapper checks too); it then keeps its shared memory in temporary files.
constexpr std::uint64_t kEnoughSharedMemory = 3800ull * 1024 * 1024;

bool shared_memory_is_short() {
  struct statvfs info {};
  if (::statvfs("/dev/shm", &info) != 0) return true;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize < kEnoughSharedMemory;
}

AppError os_error(std::string_view what) { return AppError::other(fmt::format("{}: {}", what, std::strerror(errno))); }

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void exec_child(pid_t parent, int command_read, int event_write, char* const* argv, char* const* envp,
                             bool diagnostics) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(1);
  // Lift both ends above 4 first so neither dup2 below overwrites the other.
  const int command = ::fcntl(command_read, F_DUPFD, 10);
  const int events = ::fcntl(event_write, F_DUPFD, 10);
  if (command < 0 || events < 0) ::_exit(126);
  ::dup2(command, kChildCommandFd);
  ::dup2(events, kChildEventFd);
  ::close_range(kChildEventFd + 1, ~0U, 0);
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
  // dconf, ALSA and Vulkan write their start-up complaints straight to stderr, past --log-level.
  if (null_fd >= 0 && !diagnostics) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
  }
  if (null_fd > kChildEventFd) ::close(null_fd);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

std::filesystem::path chromium_executable() {
  const std::filesystem::path binary = "/usr/lib/chromium/chromium";
  return ::access(binary.c_str(), X_OK) == 0 ? binary : std::filesystem::path("/usr/bin/chromium");
}

std::vector<std::string> browser_arguments(const BrowserLaunch& launch) {
  std::vector<std::string> args = {
      // Chromium ignores --app for about:blank and opens a tabbed window; an empty data page keeps
      // the app-mode frame, and the session then navigates it to the app origin.
      "--app=data:text/html,",
      "--remote-debugging-pipe",
      fmt::format("--user-data-dir={}", launch.profile_dir.string()),
      fmt::format("--window-size={},{}", launch.width, launch.height),
      "--no-first-run",
      "--no-default-browser-check",
      // Without these Chromium reaches for outside hosts at start.
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // What the Debian wrapper would add that matters here: no hyperlink-auditing pings, no casting.
      "--disable-pings",
      "--media-router=0",
      // Keep the browser's own keyring prompts away: the app stores no passwords in the profile.
      "--password-store=basic",
      "--log-level=3",
      fmt::format("--lang={}", kBrowserLanguage),
      // An incoming call rings before the user has clicked anything in the window.
      "--autoplay-policy=no-user-gesture-required",
  };
  if (shared_memory_is_short()) args.emplace_back("--disable-dev-shm-usage");
  // The sandbox needs user namespaces that root (CI containers) does not get. --test-type keeps
  // Chromium from showing its unsupported-flag bar inside the app window.
  if (::geteuid() == 0) {
    args.emplace_back("--no-sandbox");
    args.emplace_back("--test-type");
  }
  if (launch.disable_gpu) args.emplace_back("--disable-gpu");
  if (launch.debugging_port) args.push_back(fmt::format("--remote-debugging-port={}", *launch.debugging_port));
  if (launch.fake_media) {
    args.emplace_back("--use-fake-device-for-media-stream");
    args.emplace_back("--use-fake-ui-for-media-stream");
    args.emplace_back("--allow-loopback-in-peer-connection");
    if (!launch.fake_audio_file.empty())
      args.push_back(fmt::format("--use-file-for-fake-audio-capture={}", launch.fake_audio_file.string()));
    if (!launch.fake_video_file.empty())
      args.push_back(fmt::format("--use-file-for-fake-video-capture={}", launch.fake_video_file.string()));
  }
  return args;
}

std::vector<std::string> browser_environment(char* const* host_environment) {
  std::vector<std::string> env;
  for (char* const* entry = host_environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Chromium on Linux takes its interface language from these, not from --lang alone.
    if (!text.starts_with("LANGUAGE=")) env.emplace_back(text);
  }
  env.push_back(fmt::format("LANGUAGE={}", kBrowserLanguage));
  return env;
}

bool display_is_xvfb() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] != ':') return false;
  int number = -1;
  const std::string_view text(display + 1);
  std::from_chars(text.data(), text.data() + text.size(), number);
  if (number < 0) return false;
  std::ifstream lock(fmt::format("/tmp/.X{}-lock", number));
  long pid = 0;
  if (!(lock >> pid) || pid <= 0) return false;
  std::ifstream comm(fmt::format("/proc/{}/comm", pid));
  std::string name;
  return static_cast<bool>(comm >> name) && name == "Xvfb";
}

Result<BrowserProcess> BrowserProcess::launch(const BrowserLaunch& launch) {
  const std::string program = launch.executable.string();
  std::vector<std::string> args = browser_arguments(launch);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = browser_environment(environ);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return std::unexpected(os_error("cannot create the browser pipe"));
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return std::unexpected(os_error("cannot create the browser pipe"));
  }
  // The parent-death signal follows the forking thread: launch from the thread that lives as long as the host.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(parent, to_child[0], from_child[1], argv.data(), envp.data(), launch.browser_diagnostics);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (pid < 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return std::unexpected(os_error("cannot start the browser"));
  }
  return BrowserProcess(pid, to_child[1], from_child[0]);
}

BrowserProcess BrowserProcess::adopt(const StartedBrowser& started) {
  return BrowserProcess(started.pid, started.command_fd, started.event_fd);
}

BrowserProcess::BrowserProcess(BrowserProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      command_fd_(std::exchange(other.command_fd_, -1)),
      event_fd_(std::exchange(other.event_fd_, -1)) {}

BrowserProcess::~BrowserProcess() {
  terminate();
  if (command_fd_ >= 0) ::close(command_fd_);
  if (event_fd_ >= 0) ::close(event_fd_);
}

void BrowserProcess::terminate() {
  if (pid_ <= 0) return;
  const pid_t pid = std::exchange(pid_, -1);
  if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kGraceBeforeKill;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace korvallin::shell::chromium
