#include "core/process/exec_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace korvallin::process_detail {

CStringArray::CStringArray(const std::vector<std::string>& items) {
  for (const auto& item : items) pointers_.push_back(const_cast<char*>(item.c_str()));
  pointers_.push_back(nullptr);
}

ExecReport::ExecReport() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) {
    error_ = errno;
    fds_[0] = fds_[1] = -1;
  }
}

ExecReport::~ExecReport() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

void ExecReport::close_read_end() {
  ::close(fds_[0]);
  fds_[0] = -1;
}

void ExecReport::send_errno_and_exit(int exit_code) {
  const int error = errno;
  [[maybe_unused]] auto written = ::write(fds_[1], &error, sizeof error);
  ::_exit(exit_code);
}

std::optional<int> ExecReport::receive() {
  ::close(fds_[1]);
  fds_[1] = -1;
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(fds_[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof exec_error) return exec_error;
  return std::nullopt;
}

std::string start_failure_text(const std::string& program, int error) {
  return fmt::format("cannot start {}: {}", program, std::strerror(error));
}

}  // namespace korvallin::process_detail
