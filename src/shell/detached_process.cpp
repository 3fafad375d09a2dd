#include "shell/detached_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace korvallin::shell {

Result<void> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(AppError::other("no program to start"));
  // Everything the child touches is prepared before fork: only async-signal-safe calls follow it.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return std::unexpected(AppError::other(std::strerror(errno)));

  const pid_t child = ::fork();
  if (child < 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return std::unexpected(AppError::other(std::strerror(errno)));
  }
  if (child == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    ::close(status_pipe[0]);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
    }
    ::execvp(args[0], args.data());
    const int error = errno;
    [[maybe_unused]] auto written = ::write(status_pipe[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(status_pipe[1]);
  int exec_error = 0;
  const auto got = ::read(status_pipe[0], &exec_error, sizeof exec_error);
  ::close(status_pipe[0]);
  ::waitpid(child, nullptr, 0);
  if (got == sizeof exec_error)
    return std::unexpected(AppError::other(fmt::format("cannot start {}: {}", argv[0], std::strerror(exec_error))));
  return {};
}

}  // namespace korvallin::shell
