// What a forked child needs to start a program and tell its parent why it could not.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvallin::process_detail {

// A NULL-ended char* array over strings that outlive it, built before fork: after fork
// only async-signal-safe calls may run.
class CStringArray {
 public:
  explicit CStringArray(const std::vector<std::string>& items);
  char* const* data() { return pointers_.data(); }

 private:
  std::vector<char*> pointers_;
};

// A close-on-exec pipe: a successful exec closes it unread, a failed one writes errno.
class ExecReport {
 public:
  // Fails (errno in `error()`) when no pipe can be made.
  ExecReport();
  ExecReport(const ExecReport&) = delete;
  ExecReport& operator=(const ExecReport&) = delete;
  ~ExecReport();

  bool ok() const { return fds_[0] >= 0; }
  int error() const { return error_; }
  // In the child, after exec failed: async-signal-safe.
  void send_errno_and_exit(int exit_code);
  // In the parent: closes the write end and waits for the exec's outcome; errno on failure.
  std::optional<int> receive();
  // In the child, before exec.
  void close_read_end();

 private:
  int fds_[2] = {-1, -1};
  int error_ = 0;
};

// "cannot start {program}: {system text}".
std::string start_failure_text(const std::string& program, int error);

}  // namespace korvallin::process_detail
