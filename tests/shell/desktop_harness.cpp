#include "shell/desktop_harness.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

extern char** environ;

namespace korvallin::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) env[k] = v;
  std::vector<std::string> text;
  for (const auto& [k, v] : env) text.push_back(k + "=" + v);
  return text;
}

std::vector<char*> c_strings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  for (const auto& item : items) out.push_back(const_cast<char*>(item.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env_overrides,
             int stdout_fd) {
  const auto env = merged_environment(env_overrides);
  auto args = c_strings(argv);
  auto envp = c_strings(env);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) ::posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  ::posix_spawn_file_actions_destroy(&actions);
}

Child::Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
  stop();
  pid_ = std::exchange(other.pid_, -1);
  return *this;
}

std::optional<int> Child::wait(std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

void Child::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!wait(10s)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::unique_ptr<Xvfb> Xvfb::start() {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return nullptr;
  // Xvfb picks a free display itself and writes its number once it accepts clients.
  int ready[2];
  if (::pipe(ready) != 0) return nullptr;
  auto xvfb = std::make_unique<Xvfb>();
  xvfb->server_ =
      Child({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {}, ready[1]);
  ::close(ready[1]);
  std::string number;
  char c = 0;
  while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ready[0]);
  if (number.empty()) return nullptr;
  xvfb->display_ = ":" + number;
  return xvfb;
}

std::uint16_t free_loopback_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

std::filesystem::path devtools_port_file(const std::filesystem::path& data_home) {
  return data_home / "com.korvallin.app" / "webview" / "DevToolsActivePort";
}

std::uint16_t wait_for_devtools_port(const std::filesystem::path& data_home, std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    // Chromium writes the port, then a line of its own; a file without the newline is still being written.
    std::ifstream file(devtools_port_file(data_home));
    unsigned port = 0;
    std::string rest;
    if (file >> port && std::getline(file, rest) && port > 0 && port <= 65535) return static_cast<std::uint16_t>(port);
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

std::optional<json> http_json(std::uint16_t port, const std::string& target) {
  try {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(5s);
    stream.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    beast::http::request<beast::http::empty_body> request(beast::http::verb::get, target, 11);
    request.set(beast::http::field::host, "127.0.0.1");
    beast::http::write(stream, request);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(stream, buffer, response);
    return json::parse(response.body());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

PageClient::PageClient(const std::string& ws_url, std::uint16_t port) : ws_(io_) {
  const auto path = ws_url.substr(ws_url.find('/', std::string("ws://").size()));
  ws_.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  ws_.handshake("127.0.0.1:" + std::to_string(port), path);
}

json PageClient::call(const std::string& method, json params) {
  const int id = ++next_id_;
  ws_.write(asio::buffer(json{{"id", id}, {"method", method}, {"params", std::move(params)}}.dump()));
  while (true) {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    const auto message = json::parse(beast::buffers_to_string(buffer.data()));
    if (message.value("id", 0) == id) return message;
  }
}

json PageClient::evaluate(const std::string& expression) {
  const auto reply =
      call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
  if (reply.contains("error")) return {{"protocol_error", reply["error"]}};
  const auto& result = reply["result"];
  if (result.contains("exceptionDetails"))
    return {{"rejected", result["exceptionDetails"].value(json::json_pointer("/exception/value"), json())}};
  return result["result"].value("value", json());
}

std::unique_ptr<PageClient> connect_to_page(std::uint16_t port, const std::string& url_prefix, const std::string& ready,
                                            std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    const auto targets = http_json(port, "/json/list");
    for (const auto& t : targets.value_or(json::array())) {
      if (t.value("type", "") != "page" || !t.value("url", "").starts_with(url_prefix)) continue;
      try {
        auto client = std::make_unique<PageClient>(t.value("webSocketDebuggerUrl", ""), port);
        if (client->evaluate(ready) == true) return client;
      } catch (const std::exception&) {
        // The page is still being replaced; try again.
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return nullptr;
}

std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> tree;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    tree.push_back(pid);
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      std::ifstream children(task.path() / "children");
      for (pid_t child = 0; children >> child;) pending.push_back(child);
    }
  }
  return tree;
}

std::uint64_t tree_pss_kib(pid_t root) {
  std::uint64_t total = 0;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (!line.starts_with("Pss:")) continue;
      std::istringstream(line.substr(4)) >> line;
      total += std::stoull(line);
      break;
    }
  }
  return total;
}

}  // namespace korvallin::testing
