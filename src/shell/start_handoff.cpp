#include "shell/start_handoff.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

namespace korvallin::shell {
namespace {

constexpr std::string_view kHandoffOption = "--start-handoff=";

bool set_close_on_exec(int fd, bool close) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFD, close ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC)) == 0;
}

std::array<int, 4> descriptors(const StartHandoff& handoff) {
  return {handoff.browser.command_fd, handoff.browser.event_fd, handoff.instance_lock_fd,
          handoff.instance_listening_fd};
}

AppError handoff_error(std::string_view what) {
  return AppError::other(fmt::format("{} is started by {}, not by itself: {}", kHostProgram, kLauncherProgram, what));
}

}  // namespace

Result<std::filesystem::path> beside_this_program(std::string_view name) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(AppError::other(fmt::format("cannot find its own executable: {}", ec.message())));
  return self.parent_path() / name;
}

std::string encode_start_handoff(const StartHandoff& handoff) {
  return fmt::format("{}{}:{}:{}:{}:{}", kHandoffOption, handoff.browser.pid, handoff.browser.command_fd,
                     handoff.browser.event_fd, handoff.instance_lock_fd, handoff.instance_listening_fd);
}

std::optional<StartHandoff> decode_start_handoff(std::string_view arg) {
  if (!arg.starts_with(kHandoffOption)) return std::nullopt;
  arg.remove_prefix(kHandoffOption.size());
  std::array<long, 5> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), numbers[i]);
    // Descriptors 0-2 are the standard streams; a pid is positive.
    if (ec != std::errc{} || numbers[i] < (i == 0 ? 1 : 3) || numbers[i] > 0x7fffffff) return std::nullopt;
    arg.remove_prefix(static_cast<std::size_t>(end - arg.data()));
    const bool last = i + 1 == numbers.size();
    if (last ? !arg.empty() : !arg.starts_with(':')) return std::nullopt;
    if (!last) arg.remove_prefix(1);
  }
  return StartHandoff{
      .browser = {.pid = static_cast<pid_t>(numbers[0]),
                  .command_fd = static_cast<int>(numbers[1]),
                  .event_fd = static_cast<int>(numbers[2])},
      .instance_lock_fd = static_cast<int>(numbers[3]),
      .instance_listening_fd = static_cast<int>(numbers[4]),
  };
}

AppError exec_host(const StartHandoff& handoff, int argc, const char* const* argv) {
  const auto host_path = beside_this_program(kHostProgram);
  if (!host_path) return host_path.error();
  const std::string host = host_path->string();
  for (const int fd : descriptors(handoff)) {
    if (!set_close_on_exec(fd, false))
      return AppError::other(fmt::format("cannot pass on a descriptor: {}", std::strerror(errno)));
  }
  std::string handoff_arg = encode_start_handoff(handoff);
  std::vector<char*> host_argv{const_cast<char*>(host.c_str()), handoff_arg.data()};
  for (int i = 0; i < argc; ++i) host_argv.push_back(const_cast<char*>(argv[i]));
  host_argv.push_back(nullptr);
  ::execv(host.c_str(), host_argv.data());
  const AppError error = AppError::other(fmt::format("cannot start {}: {}", host, std::strerror(errno)));
  for (const int fd : descriptors(handoff)) set_close_on_exec(fd, true);
  return error;
}

Result<StartHandoff> take_start_handoff(int argc, const char* const* argv) {
  const auto handoff = argc >= 3 ? decode_start_handoff(argv[1]) : std::nullopt;
  if (!handoff) return std::unexpected(handoff_error("its first argument is not a handoff"));
  for (const int fd : descriptors(*handoff)) {
    if (!set_close_on_exec(fd, true))
      return std::unexpected(handoff_error(fmt::format("descriptor {} is not open", fd)));
  }
  if (::waitpid(handoff->browser.pid, nullptr, WNOHANG) != 0)
    return std::unexpected(handoff_error(fmt::format("process {} is not its running browser", handoff->browser.pid)));
  return *handoff;
}

}  // namespace korvallin::shell
