#include "core/process/spawn_detached.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/process/exec_report.hpp"

namespace korvallin {
namespace {

// program_fd < 0: argv[0] looked up in PATH.
Result<void> spawn(int program_fd, const std::vector<std::string>& argv) {
  using namespace process_detail;
  if (argv.empty()) return std::unexpected(AppError::other("no program to start"));
  // Everything the child touches is prepared before fork: only async-signal-safe calls follow it.
  CStringArray args(argv);
  ExecReport report;
  if (!report.ok()) return std::unexpected(AppError::other(std::strerror(report.error())));

  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(AppError::other(std::strerror(errno)));
  if (child == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    report.close_read_end();
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
    }
    if (program_fd >= 0) {
      // The program keeps its own file open, and with it a lock taken on that file before.
      ::fcntl(program_fd, F_SETFD, 0);
      ::fexecve(program_fd, args.data(), environ);
    }
    else ::execvp(args.data()[0], args.data());
    report.send_errno_and_exit(127);
  }
  const std::optional<int> exec_error = report.receive();
  ::waitpid(child, nullptr, 0);
  if (exec_error) return std::unexpected(AppError::other(start_failure_text(argv[0], *exec_error)));
  return {};
}

}  // namespace

Result<void> spawn_detached(const std::vector<std::string>& argv) { return spawn(-1, argv); }

Result<void> spawn_detached(int program_fd, const std::vector<std::string>& argv) {
  if (program_fd < 0) return std::unexpected(AppError::other("no program to start"));
  return spawn(program_fd, argv);
}

}  // namespace korvallin
