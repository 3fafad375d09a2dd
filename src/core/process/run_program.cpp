#include "core/process/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/process/exec_report.hpp"

extern char** environ;

namespace korvallin {
namespace {

using namespace process_detail;
using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

AppError system_failure(const ProgramRun& run, int error) {
  return AppError::other(start_failure_text(run.program.string(), error));
}

// Feeds standard input and collects standard output until the child ends or time runs out.
class ChildIo {
 public:
  ChildIo(pid_t pid, Fd pid_fd, Fd input, Fd output, std::string_view data)
      : pid_(pid), pid_fd_(std::move(pid_fd)), input_(std::move(input)), output_(std::move(output)), pending_(data) {
    if (input_.get() >= 0) ::fcntl(input_.get(), F_SETFL, O_NONBLOCK);
    if (pending_.empty()) input_.reset();
  }

  ProgramExit wait(Clock::time_point deadline) {
    ProgramExit result;
    while (!exited_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        // Its own process group: helpers it started go with it.
        ::kill(-pid_, SIGKILL);
        result.timed_out = true;
        break;
      }
      poll_once(static_cast<int>(left.count()));
    }
    drain_output();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = std::move(output_text_);
    return result;
  }

 private:
  void poll_once(int timeout_ms) {
    pollfd fds[3];
    nfds_t n = 0;
    fds[n++] = {pid_fd_.get(), POLLIN, 0};
    const int out_at = output_.get() >= 0 ? static_cast<int>(n) : -1;
    if (out_at >= 0) fds[n++] = {output_.get(), POLLIN, 0};
    const int in_at = input_.get() >= 0 ? static_cast<int>(n) : -1;
    if (in_at >= 0) fds[n++] = {input_.get(), POLLOUT, 0};
    if (pid_fd_.get() < 0) timeout_ms = std::min(timeout_ms, 10);
    if (::poll(fds, n, timeout_ms) < 0) return;
    if (fds[0].revents || (pid_fd_.get() < 0 && child_ended())) exited_ = true;
    if (out_at >= 0 && fds[out_at].revents) read_output();
    if (in_at >= 0 && fds[in_at].revents) write_input();
  }

  void read_output() {
    char buffer[4096];
    const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
    if (n > 0) output_text_.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) output_.reset();
  }

  // After the child ended: what it wrote is in the pipe; a daemon it left may keep the pipe
  // open, so reading stops at the first empty read instead of waiting for end of file.
  void drain_output() {
    if (output_.get() < 0) return;
    ::fcntl(output_.get(), F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      output_text_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void write_input() {
    const ssize_t n = write_without_sigpipe();
    if (n > 0) pending_.remove_prefix(static_cast<std::size_t>(n));
    // A child that closed its input (EPIPE) simply does not read the rest.
    if (pending_.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) input_.reset();
  }

  // A child that closed its input must not end us with SIGPIPE: the signal is held back for
  // this thread during the write and a pending one is taken away unseen.
  ssize_t write_without_sigpipe() {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    const ssize_t n = ::write(input_.get(), pending_.data(), pending_.size());
    const int error = errno;
    if (n < 0 && error == EPIPE) {
      const timespec no_wait{0, 0};
      ::sigtimedwait(&pipe_only, nullptr, &no_wait);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
  }

  // Without a pidfd (kernels before 5.3) the end is looked for every few milliseconds.
  bool child_ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }

  pid_t pid_;
  Fd pid_fd_;
  Fd input_;
  Fd output_;
  std::string_view pending_;
  std::string output_text_;
  bool exited_ = false;
};

}  // namespace

Result<ProgramExit> run_program(const ProgramRun& run) {
  if (!run.program.is_absolute()) return std::unexpected(system_failure(run, ENOENT));
  std::vector<std::string> argv{run.program.string()};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  CStringArray args(argv);
  std::optional<CStringArray> env;
  if (run.environment) env.emplace(*run.environment);
  char* const* envp = env ? env->data() : environ;

  std::optional<Pipe> input = make_pipe();
  std::optional<Pipe> output = make_pipe();
  ExecReport report;
  const Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!input || !output || !report.ok() || null_fd.get() < 0) return std::unexpected(system_failure(run, errno));
  const bool feeds_input = !run.input.empty();
  const bool captures = run.mode == OutputMode::capture;

  // Only async-signal-safe calls between fork and exec.
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(system_failure(run, errno));
  if (pid == 0) {
    ::setpgid(0, 0);
    report.close_read_end();
    ::dup2(feeds_input ? input->read.get() : null_fd.get(), 0);
    if (captures) ::dup2(output->write.get(), 1);
    if (run.mode != OutputMode::status) {
      if (!captures) ::dup2(null_fd.get(), 1);
      ::dup2(null_fd.get(), 2);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(args.data()[0], args.data(), envp);
    report.send_errno_and_exit(127);
  }
  ::setpgid(pid, pid);
  input->read.reset();
  output->write.reset();
  const Clock::time_point deadline = Clock::now() + run.time_limit;
  Fd pid_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (const std::optional<int> exec_error = report.receive()) {
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(system_failure(run, *exec_error));
  }
  ChildIo io(pid, std::move(pid_fd), feeds_input ? std::move(input->write) : Fd(),
             captures ? std::move(output->read) : Fd(), run.input);
  return io.wait(deadline);
}

}  // namespace korvallin
