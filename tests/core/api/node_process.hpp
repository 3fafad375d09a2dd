// A node script run as a child for a test: its stdout read line by line, its stdin held open.
// Closing stdin (or this process dying) is the script's signal to end.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvallin::testing {

class NodeProcess {
 public:
  // `node script args…`; nullptr when it cannot be started.
  static std::unique_ptr<NodeProcess> spawn(const std::string& script, const std::vector<std::string>& args);
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;
  ~NodeProcess();

  // Ends the script and waits for it; its stdout then ends.
  void stop();

  // The next line of stdout, blocking; nothing once stdout has ended.
  std::optional<std::string> read_line();

 private:
  NodeProcess(pid_t pid, int out_fd, int in_fd) : pid_(pid), out_fd_(out_fd), in_fd_(in_fd) {}

  pid_t pid_;
  bool stopped_ = false;
  int out_fd_;
  int in_fd_;
};

}  // namespace korvallin::testing
