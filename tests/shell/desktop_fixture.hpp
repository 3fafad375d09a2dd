// The real executable started under Xvfb for each test, with its page reachable over DevTools.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/desktop_harness.hpp"

namespace korvallin::testing {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kStartDeadline = 60s;

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::access("/usr/bin/chromium", X_OK) == 0) xvfb_ = Xvfb::start().release();
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    if (xvfb_ == nullptr) GTEST_SKIP() << "needs Xvfb and /usr/bin/chromium";
    root_ = fs::temp_directory_path() / ("korvallin-desktop-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"home", "data", "config", "cache", "run"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    env_ = {{"HOME", (root_ / "home").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_CACHE_HOME", (root_ / "cache").string()},
            {"XDG_RUNTIME_DIR", (root_ / "run").string()},
            {"DISPLAY", xvfb_->display()},
            // Nothing listens there: the app must start without its server.
            {"KORVALLIN_SERVER_URL", "http://127.0.0.1:" + std::to_string(free_loopback_port())}};
    // A stand-in for the user's browser: it only writes down the links it is given.
    const auto bin = root_ / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (root_ / "opened.txt").string()
                                    << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    auto first_env = env_;
    first_env["PATH"] = bin.string() + ":" + std::getenv("PATH");
    start_app({KORVALLIN_EXECUTABLE}, first_env);
    ASSERT_NE(port_, 0) << "the app's browser never opened its debugging port";
    // Ready once the host answers: its setup hook has run.
    page_ = connect_to_page(
        port_, "https://app.korvallin.internal/",
        "window.__KORVALLIN_IPC__ && window.__KORVALLIN_IPC__.invoke('app_version').then(() => true)", kStartDeadline);
    ASSERT_NE(page_, nullptr) << "the app window never showed its page with the bridge";
  }

  void TearDown() override {
    page_.reset();
    app_.stop();
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Starts the executable with a debugging port that Chromium picks, and reads it. Chromium's own messages
  // reach the test's output: a browser that ends during its start says why.
  void start_app(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
    fs::remove(devtools_port_file(root_ / "data"));
    argv.insert(argv.end(), {"--test-devtools-port", "0", "--verbose"});
    app_ = Child(argv, env);
    port_ = app_.started() ? wait_for_devtools_port(root_ / "data", kStartDeadline) : 0;
  }

  // Polls the page until the expression gives something other than null (a page being replaced
  // meanwhile answers a protocol error: asked again).
  json wait_for(const std::string& expression) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    json value;
    while (std::chrono::steady_clock::now() < until) {
      value = page_->evaluate(expression);
      if (!value.is_null() && !value.contains("protocol_error")) return value;
      std::this_thread::sleep_for(50ms);
    }
    return value;
  }

  static inline Xvfb* xvfb_ = nullptr;
  fs::path root_;
  std::uint16_t port_ = 0;
  std::map<std::string, std::string> env_;
  Child app_;
  std::unique_ptr<PageClient> page_;
};

}  // namespace korvallin::testing
