// Global shortcuts against a real X server: key grabs, pressed and released events, refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "shell/desktop_harness.hpp"
#include "shell/global_shortcut.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class RecordingApp : public shell::AppHandle {
 public:
  void emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({{"event", event}, {"payload", payload}});
  }
  void show_and_focus_main() override {}
  json events() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  json events_ = json::array();
};

class GlobalShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    work_.reset();
    io_.stop();
    loop_.join();
  }

  // Calls one command of the group and waits for its answer.
  std::pair<bool, json> call(const shell::Plugin& plugin, const std::string& name, json args) {
    std::promise<std::pair<bool, json>> answered;
    shell::Invocation invocation(name, std::move(args), [&answered](bool ok, std::string text) {
      answered.set_value({ok, json::parse(text)});
    });
    EXPECT_TRUE(plugin.handle(invocation));
    auto future = answered.get_future();
    if (future.wait_for(10s) != std::future_status::ready) return {false, "no answer"};
    return future.get();
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  std::thread loop_;
  std::shared_ptr<RecordingApp> app_ = std::make_shared<RecordingApp>();
  // Kept until the loop has stopped: its X connection is watched from the loop's thread.
  shell::Plugin plugin_ = shell::global_shortcut_plugin(io_.get_executor(), app_);
};

TEST_F(GlobalShortcutTest, WithoutAnX11DisplayRegisteringFailsClearly) {
  ::unsetenv("DISPLAY");
  const auto& plugin = plugin_;
  const auto [ok, answer] = call(plugin, "register", {{"shortcuts", {"Ctrl+Shift+K"}}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(answer, "global shortcuts need an X11 display, and none is available");
  shell::Invocation other("bind_everything", json::object(), [](bool, std::string) {});
  EXPECT_FALSE(plugin.handle(other));
}

TEST_F(GlobalShortcutTest, APressedShortcutIsReportedDownAndUp) {
  const auto xvfb = Xvfb::start();
  if (!xvfb || ::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "needs Xvfb and xdotool";
  ::setenv("DISPLAY", xvfb->display().c_str(), 1);
  const auto& plugin = plugin_;

  EXPECT_EQ(call(plugin, "register", {{"shortcuts", {"CommandOrControl+Shift+K"}}}),
            std::make_pair(true, json(nullptr)));
  EXPECT_EQ(call(plugin, "is_registered", {{"shortcut", "CommandOrControl+Shift+K"}}),
            std::make_pair(true, json(true)));
  const auto twice = call(plugin, "register", {{"shortcuts", {"CommandOrControl+Shift+K"}}});
  EXPECT_FALSE(twice.first);
  EXPECT_FALSE(call(plugin, "register", {{"shortcuts", {"Ctrl+Banana"}}}).first);

  Child press({"/usr/bin/xdotool", "key", "ctrl+shift+k"}, {{"DISPLAY", xvfb->display()}});
  ASSERT_EQ(press.wait(10s), 0);
  const json expected = json::array({{{"event", "global-shortcut://event"},
                                      {"payload", {{"shortcut", "CommandOrControl+Shift+K"}, {"state", "Pressed"}}}},
                                     {{"event", "global-shortcut://event"},
                                      {"payload", {{"shortcut", "CommandOrControl+Shift+K"}, {"state", "Released"}}}}});
  for (int i = 0; i < 500 && app_->events().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(app_->events(), expected);

  // Once unregistered, the keys reach nobody here any more.
  EXPECT_EQ(call(plugin, "unregister", {{"shortcuts", {"CommandOrControl+Shift+K"}}}),
            std::make_pair(true, json(nullptr)));
  EXPECT_EQ(call(plugin, "is_registered", {{"shortcut", "CommandOrControl+Shift+K"}}),
            std::make_pair(true, json(false)));
  Child again({"/usr/bin/xdotool", "key", "ctrl+shift+k"}, {{"DISPLAY", xvfb->display()}});
  ASSERT_EQ(again.wait(10s), 0);
  // A round trip through the group's own executor: every X event read before it has been handled.
  call(plugin, "is_registered", {{"shortcut", "x"}});
  EXPECT_EQ(app_->events().size(), 2u);
}

}  // namespace
}  // namespace korvallin::testing
