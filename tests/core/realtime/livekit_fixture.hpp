// The bridged signalling sockets against a scripted loopback WebSocket server: the real
// registry and commands on a small runtime, with a recorder of every "livekit_ws_event".
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "commands/livekit_ws.hpp"
#include "core/realtime/livekit_socket_registry.hpp"
#include "dispatch/dispatcher.hpp"
#include "node_process.hpp"

namespace korvallin::realtime::testing {

using nlohmann::json;
using namespace std::chrono_literals;

// Lines the scripted server or the bridge produced, in order, with bounded waits.
class JsonLog {
 public:
  void add(json record) {
    {
      std::lock_guard lock(mutex_);
      records_.push_back(std::move(record));
    }
    changed_.notify_all();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }
  std::vector<json> all() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // Waits until `done` holds for the records; false after `limit`.
  template <class Done>
  bool wait_until(Done done, std::chrono::milliseconds limit = 10s) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(records_); });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<json> records_;
};

// tests/core/realtime/livekit_ws_server.mjs on a free loopback port; TLS when given a certificate.
class ScriptedWsServer {
 public:
  explicit ScriptedWsServer(const std::optional<std::filesystem::path>& tls_dir = std::nullopt) {
    std::vector<std::string> args;
    if (tls_dir) args = {"--cert", (*tls_dir / "cert.pem").string(), "--key", (*tls_dir / "key.pem").string()};
    process_ = korvallin::testing::NodeProcess::spawn(
        std::string(KORVALLIN_SOURCE_DIR) + "/tests/core/realtime/livekit_ws_server.mjs", args);
    if (!process_) return;
    if (auto first = process_->read_line()) port_ = json::parse(*first, nullptr, false).value("port", 0);
    scheme_ = tls_dir ? "wss" : "ws";
    reader_ = std::thread([this] {
      while (auto line = process_->read_line()) received_.add(json::parse(*line, nullptr, false));
    });
  }
  ~ScriptedWsServer() {
    if (process_) process_->stop();
    if (reader_.joinable()) reader_.join();
  }

  bool started() const { return port_ != 0; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
  }
  // What the server received, one record a line: {path, kind, data}, {path, pong}, {path, close, reason}.
  const JsonLog& received() const { return received_; }

 private:
  std::unique_ptr<korvallin::testing::NodeProcess> process_;
  int port_ = 0;
  std::string scheme_;
  JsonLog received_;
  std::thread reader_;
};

struct CommandAnswer {
  bool ok = false;
  json value;
};

// The registry and its three commands on a two-thread runtime, as the host runs them.
class BridgeHost {
 public:
  BridgeHost() {
    for (auto& t : threads_) t = std::jthread([this] { ioc_.run(); });
    commands::register_livekit_ws(dispatcher_, registry_);
  }
  ~BridgeHost() {
    work_.reset();
    ioc_.stop();
  }

  CommandAnswer call(const std::string& name, json args) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    shell::Invocation inv(name, std::move(args), [promise](bool ok, std::string text) {
      promise->set_value({ok, json::parse(text)});
    });
    auto answer = promise->get_future();
    dispatcher_.dispatch(inv);
    if (answer.wait_for(10s) != std::future_status::ready) return {false, "no answer"};
    return answer.get();
  }
  // Calls one after another without waiting for answers, as the page does; the answers in call order.
  std::vector<CommandAnswer> call_all(const std::string& name, std::vector<json> calls) {
    std::vector<std::future<CommandAnswer>> answers;
    for (auto& args : calls) {
      auto promise = std::make_shared<std::promise<CommandAnswer>>();
      answers.push_back(promise->get_future());
      shell::Invocation inv(name, std::move(args), [promise](bool ok, std::string text) {
        promise->set_value({ok, json::parse(text)});
      });
      dispatcher_.dispatch(inv);
    }
    std::vector<CommandAnswer> out;
    for (auto& answer : answers) {
      if (answer.wait_for(10s) != std::future_status::ready) out.push_back({false, "no answer"});
      else out.push_back(answer.get());
    }
    return out;
  }
  std::uint32_t connect(const std::string& url) { return call("livekit_ws_connect", {{"url", url}}).value.get<std::uint32_t>(); }
  CommandAnswer send(std::uint32_t id, const std::vector<int>& data) { return call("livekit_ws_send", {{"id", id}, {"data", data}}); }
  CommandAnswer close(std::uint32_t id) { return call("livekit_ws_close", {{"id", id}}); }

  // Forgets the events recorded so far.
  void clear_events() { events_.clear(); }

  // The events of one socket, without their id.
  std::vector<json> events_of(std::uint32_t id) const {
    std::vector<json> mine;
    for (auto event : events_.all()) {
      if (event.value("id", 0u) != id) continue;
      event.erase("id");
      mine.push_back(std::move(event));
    }
    return mine;
  }
  bool wait_events(std::uint32_t id, std::size_t count, std::chrono::milliseconds limit = 10s) const {
    return events_.wait_until(
        [&](const std::vector<json>& all) {
          return std::ranges::count_if(all, [&](const json& e) { return e.value("id", 0u) == id; }) >=
                 static_cast<std::ptrdiff_t>(count);
        },
        limit);
  }
  bool wait_closed(std::uint32_t id, std::chrono::milliseconds limit = 10s) const {
    return events_.wait_until(
        [&](const std::vector<json>& all) {
          return std::ranges::any_of(all, [&](const json& e) { return e.value("id", 0u) == id && e["type"] == "close"; });
        },
        limit);
  }

 private:
  boost::asio::io_context ioc_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{ioc_.get_executor()};
  JsonLog events_;
  std::shared_ptr<LiveKitSocketRegistry> registry_ =
      std::make_shared<LiveKitSocketRegistry>(ioc_.get_executor(), [this](const json& event) { events_.add(event); });
  dispatch::Dispatcher dispatcher_{ioc_.get_executor()};
  std::jthread threads_[2];
};

}  // namespace korvallin::realtime::testing
