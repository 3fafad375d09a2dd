// Runs commands through a real dispatcher and runtime and waits for each one's answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "dispatch/dispatcher.hpp"
#include "host/runtime.hpp"
#include "core/secure/secure_fixture.hpp"

namespace korvallin::testing {

struct Answer {
  bool ok = false;
  nlohmann::json value;  // the resolved value, or the rejection value
};

class CommandHarness {
 public:
  dispatch::Dispatcher& dispatcher() { return dispatcher_; }
  boost::asio::any_io_executor loop() { return runtime_.executor(); }

  Answer call(const std::string& name, nlohmann::json payload = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    shell::Invocation inv(name, std::move(payload), [promise](bool ok, std::string text) {
      promise->set_value({ok, nlohmann::json::parse(text)});
    });
    EXPECT_TRUE(dispatcher_.dispatch(inv)) << name;
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " was not answered";
      return {};
    }
    return future.get();
  }

 private:
  host::Runtime runtime_{4};
  dispatch::Dispatcher dispatcher_{runtime_.executors()};
};

}  // namespace korvallin::testing
