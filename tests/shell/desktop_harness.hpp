// Running the real executable and Chromium under Xvfb, and talking to its page over DevTools.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace korvallin::testing {

// A child process; ended (SIGTERM, then SIGKILL) when dropped.
class Child {
 public:
  Child() = default;
  // The environment is ours with `env_overrides` on top; `stdout_fd`, when set, becomes its standard output.
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env_overrides,
        int stdout_fd = -1);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child() { stop(); }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code, or nothing when the process did not end before the deadline.
  std::optional<int> wait(std::chrono::milliseconds deadline);
  void stop();

 private:
  pid_t pid_ = -1;
};

// An Xvfb server on a display it picked itself.
class Xvfb {
 public:
  // Nothing when Xvfb is not installed or did not start.
  static std::unique_ptr<Xvfb> start();
  const std::string& display() const { return display_; }

 private:
  Child server_;
  std::string display_;
};

std::uint16_t free_loopback_port();

// The executable started with `--test-devtools-port 0` leaves Chromium's port in this file of its profile.
std::filesystem::path devtools_port_file(const std::filesystem::path& data_home);

// Waits for that file (removed before the start) to name the port; 0 when it never does.
std::uint16_t wait_for_devtools_port(const std::filesystem::path& data_home, std::chrono::seconds deadline);
// GET of a JSON document from the DevTools HTTP endpoint on loopback.
std::optional<nlohmann::json> http_json(std::uint16_t port, const std::string& target);

// A DevTools client on one page target, over the test-only loopback port.
class PageClient {
 public:
  PageClient(const std::string& ws_url, std::uint16_t port);

  nlohmann::json call(const std::string& method, nlohmann::json params);
  // Evaluates in the page, awaiting a promise: its value, or {"rejected": value}.
  nlohmann::json evaluate(const std::string& expression);

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  int next_id_ = 0;
};

// Connects to the first page whose URL starts with `url_prefix` and for which `ready`
// evaluates to true, polling until the deadline.
std::unique_ptr<PageClient> connect_to_page(std::uint16_t port, const std::string& url_prefix, const std::string& ready,
                                            std::chrono::seconds deadline);

// `root` and every process below it.
std::vector<pid_t> process_tree(pid_t root);

// Proportional set size, in KiB, of `root` and every process below it.
std::uint64_t tree_pss_kib(pid_t root);

}  // namespace korvallin::testing
