// A realtime link against the fake server: a signed-in session, a runtime, and a recorder
// of everything the link sends to the page.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "core/api/http_transport.hpp"
#include "test_loop.hpp"
#include "core/realtime/realtime_link.hpp"
#include "dev_server.hpp"

namespace korvallin::realtime::testing {

using nlohmann::json;
using namespace std::chrono_literals;

// What the link sent to the page, in order; waits are bounded by a deadline.
class Recorder {
 public:
  struct Log {
    std::vector<std::string> statuses;  // "ws_status" payloads
    std::vector<json> events;           // "ws_event" payloads
  };

  EventSink sink() {
    return [self = this](std::string_view name, const json& payload) { self->record(name, payload); };
  }

  Log log() const {
    std::lock_guard lock(mu_);
    return log_;
  }

  // True once `done` holds; false when the deadline passes first.
  bool wait_until(const std::function<bool(const Log&)>& done, std::chrono::seconds limit = 10s) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] { return done(log_); });
  }

  bool wait_statuses(std::size_t count, std::chrono::seconds limit = 10s) const {
    return wait_until([count](const Log& l) { return l.statuses.size() >= count; }, limit);
  }
  bool wait_events(std::size_t count) const {
    return wait_until([count](const Log& l) { return l.events.size() >= count; });
  }

 private:
  void record(std::string_view name, const json& payload) {
    {
      std::lock_guard lock(mu_);
      if (name == "ws_status") log_.statuses.push_back(payload.get<std::string>());
      else if (name == "ws_event") log_.events.push_back(payload);
      else ADD_FAILURE() << "unexpected event " << name;
    }
    changed_.notify_all();
  }

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  Log log_;  // guarded by mu_
};

// The renewal of a session the server never renews.
inline boost::asio::awaitable<Result<void>> refuse_renewal() { co_return std::unexpected(AppError::unauthenticated()); }

// A POST to the server's REST API: the status and the parsed body.
inline std::pair<std::uint16_t, json> post_api(korvallin::testing::TestLoop& loop, const api::HttpTransport& http,
                                                const std::string& base_url, const std::string& path, const json& body) {
  const api::HttpRequest request{.method = api::HttpMethod::post, .url = base_url + "/api/v1" + path,
                                 .bearer_token = {}, .platform_header = true, .json_body = body.dump(), .file = {}};
  auto reply = loop.run(http.send(request));
  if (!reply) return {0, nullptr};
  return {reply->status, json::parse(reply->body, nullptr, false)};
}

// The session as the API client would hold it: tokens, and renewal through POST /auth/refresh.
class Session {
 public:
  explicit Session(std::string base_url) : base_url_(std::move(base_url)) {}

  RealtimeAuth auth() {
    return {
        .base_url = [this] { return base_url_; },
        .access_token = [this] { std::lock_guard lock(mu_); return access_; },
        .renew = [this](const std::string&) { return renew(); },
    };
  }

  // Signs in by password; answers the reply's token pair.
  json log_in(const json& user) const {
    return post_api(loop_, http_, base_url_, "/auth/login", user).second.value("tokens", json::object());
  }

  void set(const json& tokens) {
    std::lock_guard lock(mu_);
    access_ = tokens.value("access_token", "");
    refresh_ = tokens.value("refresh_token", "");
  }

  int renewals() const { return renewals_; }
  void make_renewal_fail() { renewal_fails_ = true; }

 private:
  // Awaited by the link; the fake renews on its own loop.
  boost::asio::awaitable<Result<void>> renew() { co_return renew_now(); }

  Result<void> renew_now() {
    ++renewals_;
    std::string refresh;
    {
      std::lock_guard lock(mu_);
      refresh = refresh_;
    }
    if (renewal_fails_) return std::unexpected(AppError::unauthenticated());
    auto [status, body] = post_api(loop_, http_, base_url_, "/auth/refresh", {{"refresh_token", refresh}});
    if (status != 200) return std::unexpected(AppError::unauthenticated());
    set(body["tokens"]);
    return {};
  }

  const std::string base_url_;
  mutable korvallin::testing::TestLoop loop_{1};
  api::HttpTransport http_{loop_.executor(), api::HttpSettings{}};
  std::mutex mu_;
  std::string access_;   // guarded by mu_
  std::string refresh_;  // guarded by mu_
  std::atomic<int> renewals_{0};
  std::atomic<bool> renewal_fails_{false};
};

// The shared runtime in small: one io_context run by two threads until the fixture ends.
class IoThreads {
 public:
  IoThreads() {
    for (auto& t : threads_) t = std::jthread([this] { ioc_.run(); });
  }
  ~IoThreads() {
    work_.reset();
    ioc_.stop();
  }
  boost::asio::any_io_executor executor() { return ioc_.get_executor(); }

 private:
  boost::asio::io_context ioc_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{ioc_.get_executor()};
  std::jthread threads_[2];
};

// For state only the fake server sees: asks again until `done` holds or the deadline passes.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Test limits: quick pauses and a short connect limit, the silence limit left long.
inline RealtimeLimits quick_limits() {
  return {.connect = 2s, .silence = 80s, .first_pause = 10ms, .max_pause = 40ms};
}

class LinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = korvallin::testing::DevServer::start(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_) << "cannot start tools/devserver (is node installed and npm ci done?)";
    server_->reset();
    session_.set(sign_in("realtime"));
  }

  // Seeds an account and signs it in; answers its token pair.
  json sign_in(const std::string& username) {
    const json user = {{"username", username}, {"password", "secret12345"}};
    server_->seed_users(json::array({user}));
    return session_.log_in(user);
  }

  RealtimeLink& make_link(RealtimeLimits limits = quick_limits(), std::optional<RealtimeAuth> auth = {}) {
    link_.emplace(RealtimeOptions{.executor = io_.executor(),
                                  .auth = auth ? *auth : session_.auth(),
                                  .emit = recorder_.sink(),
                                  .limits = limits});
    return *link_;
  }

  static json control(std::string_view path, const json& body = nullptr) {
    return server_->control(body.is_null() ? api::HttpMethod::get : api::HttpMethod::post, path, body);
  }
  // Sockets the fake server holds open.
  static std::size_t server_connections() { return control("ws")["connections"].size(); }
  static json push(const json& body) { return control("ws/push", body); }

  static inline std::unique_ptr<korvallin::testing::DevServer> server_;
  // Declared so that the link stops, then the threads end, before what their tasks use goes.
  Session session_{server_ ? server_->url() : ""};
  Recorder recorder_;
  IoThreads io_;
  std::optional<RealtimeLink> link_;
};

}  // namespace korvallin::realtime::testing
