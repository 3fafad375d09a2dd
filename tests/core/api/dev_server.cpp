#include "dev_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "core/api/path.hpp"

extern char** environ;

namespace korvallin::testing {
namespace {

std::string read_first_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

DevServer::DevServer(pid_t pid, int out_fd, int in_fd, std::string url)
    : pid_(pid), out_fd_(out_fd), in_fd_(in_fd), url_(std::move(url)) {}

std::unique_ptr<DevServer> DevServer::start() {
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
  std::string script = std::string(KORVALLIN_SOURCE_DIR) + "/tools/devserver/server.js";
  std::string node = "node", port = "--port", zero = "0", exit_with_stdin = "--exit-with-stdin";
  char* argv[] = {node.data(), script.data(), port.data(), zero.data(), exit_with_stdin.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(in[1]);
    return nullptr;
  }
  // Later lines are rare notes; the pipe stays open so the server never meets a closed stdout.
  // The write end of its stdin lives as long as this process: if the test dies, the server ends too.
  auto url = read_first_line(out[0]);
  std::unique_ptr<DevServer> server(new DevServer(pid, out[0], in[1], url));
  if (!url.starts_with("http://")) return nullptr;
  return server;
}

DevServer::~DevServer() {
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(out_fd_);
  ::close(in_fd_);
}

nlohmann::json DevServer::control(api::HttpMethod method, std::string_view path, const nlohmann::json& body) const {
  api::HttpRequest request;
  request.method = method;
  request.url = url_ + "/__control/" + std::string(path);
  request.platform_header = false;
  if (!body.is_null()) request.json_body = body.dump();
  auto reply = loop_.run(http_.send(request));
  if (!reply) throw std::runtime_error("devserver control failed: " + reply.error().display());
  return reply->body.empty() ? nlohmann::json() : nlohmann::json::parse(reply->body);
}

void DevServer::reset() const {
  post("reset");
  control(api::HttpMethod::del, "requests");
}

nlohmann::json DevServer::seed_users(const nlohmann::json& users) const { return post("seed", {{"users", users}}); }

std::vector<nlohmann::json> DevServer::requests(std::string_view path) const {
  const auto log = control(api::HttpMethod::get, api::api_path("requests?path={}", path));
  return log.at("requests").get<std::vector<nlohmann::json>>();
}

}  // namespace korvallin::testing
