#include "node_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvallin::testing {

std::unique_ptr<NodeProcess> NodeProcess::spawn(const std::string& script, const std::vector<std::string>& args) {
  int out[2];
  int in[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  std::vector<std::string> words{"node", script};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(in[1]);
    return nullptr;
  }
  return std::unique_ptr<NodeProcess>(new NodeProcess(pid, out[0], in[1]));
}

std::optional<std::string> NodeProcess::read_line() {
  std::string line;
  char c = 0;
  for (;;) {
    const auto got = ::read(out_fd_, &c, 1);
    if (got != 1) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

void NodeProcess::stop() {
  if (stopped_) return;
  stopped_ = true;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

NodeProcess::~NodeProcess() {
  stop();
  ::close(out_fd_);
  ::close(in_fd_);
}

}  // namespace korvallin::testing
