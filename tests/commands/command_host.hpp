// The host's real setup (state, families, dispatcher) on a test data directory, pointed at the
// fake server, with a helper that invokes one command and waits for its answer.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/setup.hpp"
#include "server_fixture.hpp"

namespace korvallin::testing {

struct Answer {
  bool ok = false;
  nlohmann::json value;
};

class CommandHostTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    server_url_.emplace("KORVALLIN_SERVER_URL", server().url());
    restart();
  }

  // A new start of the host on the same data directory.
  void restart() {
    handler_ = nullptr;
    auto handler = host::setup_app({.data_dir = data_dir(), .app = nullptr});
    ASSERT_TRUE(handler.has_value()) << handler.error().display();
    handler_ = std::move(*handler);
  }

  Answer call(const std::string& name, const nlohmann::json& payload = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    shell::Invocation inv(name, payload, [promise](bool ok, std::string text) {
      promise->set_value({ok, nlohmann::json::parse(text)});
    });
    auto answer = promise->get_future();
    EXPECT_TRUE(handler_(inv)) << name;
    // Generous: a whole sync of the large account under ThreadSanitizer on a busy machine.
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(90)), std::future_status::ready) << name;
    return answer.get();
  }

  // The answer's value on success; records a failure otherwise.
  nlohmann::json ok(const std::string& name, const nlohmann::json& payload = nlohmann::json::object()) {
    auto answer = call(name, payload);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
    return answer.value;
  }

  // "kind" or "api <status> <code>" of a failed answer.
  std::string error_of(const std::string& name, const nlohmann::json& payload = nlohmann::json::object()) {
    auto answer = call(name, payload);
    EXPECT_FALSE(answer.ok) << name << ": " << answer.value.dump();
    const auto& e = answer.value;
    if (!e.is_object()) return e.dump();
    if (e.value("kind", "") == "api") {
      return "api " + std::to_string(e.value("status", 0)) + " " + e.value("code", "");
    }
    if (e.value("kind", "") == "other") return "other " + e.value("message", "");
    return e.value("kind", "");
  }

  bool is_authenticated() { return ok("is_authenticated").get<bool>(); }

  // Signs `user` in through the login command.
  void login(const nlohmann::json& user = kAnn) {
    auto answer = call("login", user);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
  }

  std::optional<ScopedEnv> server_url_;
  shell::CommandHandler handler_;
};

}  // namespace korvallin::testing
