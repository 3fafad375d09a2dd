#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "commands/diagnostics/commands_fixture.hpp"
#include "commands/platform.hpp"
#include "core/capture/jpeg_probe.hpp"
#include "core/capture/x_desktop.hpp"

namespace korvallin::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CommandHarness;
using testing::TempDir;
using testing::write_bytes;

// Keeps what the host sends to the page.
class RecordingApp final : public shell::AppHandle {
 public:
  void emit(std::string_view event, const json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(std::string(event), payload);
    }
    arrived_.notify_all();
  }
  void show_and_focus_main() override {}

  bool wait_for(std::size_t n) {
    std::unique_lock lock(mu_);
    return arrived_.wait_for(lock, 10s, [&] { return events_.size() >= n; });
  }
  std::vector<std::pair<std::string, json>> events() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, json>> events_;
};

class PlatformCommandsTest : public ::testing::Test {
 protected:
  PlatformCommandsTest() {
    register_platform(commands_.dispatcher(), {.app = app_, .machine_id_file = dir_.path() / "machine-id"});
  }

  json machine_id_for(const std::string& content) {
    write_bytes(dir_.path() / "machine-id", content);
    return commands_.call("account_machine_id").value;
  }

  TempDir dir_;
  std::shared_ptr<RecordingApp> app_ = std::make_shared<RecordingApp>();
  CommandHarness commands_;
};

TEST_F(PlatformCommandsTest, PlatformAndVersionIgnoreWhateverTheyAreSent) {
  EXPECT_EQ(commands_.call("client_platform", {{"platform", "web"}}).value, "desktop");
  EXPECT_EQ(commands_.call("app_version").value, KORVALLIN_VERSION);
}

TEST_F(PlatformCommandsTest, TheMachineIdIsDerivedForThisApplicationOnly) {
  const json id = machine_id_for("0123456789abcdef0123456789abcdef\n");
  EXPECT_EQ(id, "087112bf-4a27-45ee-b4d6-ddf00d8e87d8");
  EXPECT_EQ(machine_id_for(" 0123456789ABCDEF0123456789ABCDEF \n"), id);
  EXPECT_NE(machine_id_for("fedcba9876543210fedcba9876543210\n"), id);
  for (const char* bad : {"", "\n", "0123", "0123456789abcdef0123456789abcdeg\n", "+123456789abcdef0123456789abcdef"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(machine_id_for(bad), nullptr);
  }
  std::filesystem::remove(dir_.path() / "machine-id");
  EXPECT_EQ(commands_.call("account_machine_id").value, nullptr);
}

class CaptureCommandsTest : public PlatformCommandsTest {
 protected:
  void SetUp() override {
    xvfb_ = testing::Xvfb::start();
    ASSERT_NE(xvfb_, nullptr);
    desktop_ = std::make_unique<testing::TestDesktop>();
    ASSERT_TRUE(desktop_->ok());
  }
  void TearDown() override { commands_.call("stop_screen_video_capture"); }

  std::unique_ptr<testing::Xvfb> xvfb_;
  std::unique_ptr<testing::TestDesktop> desktop_;
};

TEST_F(CaptureCommandsTest, ListsSourcesAndStreamsFramesOfTheChosenOne) {
  const auto window = desktop_->open({.width = 480, .height = 270, .colour = 0xc000c0, .title = "Звонок"});
  const json sources = commands_.call("list_capture_sources").value;
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0]["id"], "screen:0:0");
  EXPECT_EQ(sources[1]["id"], "window:" + std::to_string(window) + ":0");
  EXPECT_EQ(sources[1]["title"], "Звонок");
  EXPECT_TRUE(sources[1]["thumbnail"].get<std::string>().starts_with("data:image/jpeg;base64,"));

  auto started = commands_.call("start_screen_video_capture", {{"sourceId", sources[1]["id"]}, {"fps", 1000}});
  ASSERT_TRUE(started.ok) << started.value;
  EXPECT_EQ(started.value, nullptr);
  ASSERT_TRUE(app_->wait_for(2));
  EXPECT_EQ(commands_.call("stop_screen_video_capture").value, nullptr);
  EXPECT_EQ(commands_.call("stop_screen_video_capture").value, nullptr);
  for (const auto& [event, frame] : app_->events()) {
    EXPECT_EQ(event, "screen-video-frame");
    EXPECT_EQ(frame["width"], 480);
    EXPECT_EQ(frame["height"], 270);
    auto image = testing::decode_jpeg_data_url(frame["data"].get<std::string>());
    ASSERT_TRUE(image);
    EXPECT_TRUE(testing::close_colour(image->centre(), 0xc000c0));
  }
}

TEST_F(CaptureCommandsTest, BadArgumentsAnswerPlainTexts) {
  const std::pair<json, std::string> cases[] = {
      {{{"sourceId", "screen"}, {"fps", 30}}, "invalid capture source id"},
      {{{"sourceId", "tab:1:0"}, {"fps", 30}}, "unknown capture source kind"},
      {{{"sourceId", "screen:x:0"}, {"fps", 30}}, "invalid screen index"},
      {{{"sourceId", "window:-1:0"}, {"fps", 30}}, "invalid window id"},
  };
  for (const auto& [payload, text] : cases) {
    SCOPED_TRACE(text);
    auto answer = commands_.call("start_screen_video_capture", payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, text);
  }
  auto no_fps = commands_.call("start_screen_video_capture", {{"sourceId", "screen:0:0"}});
  EXPECT_FALSE(no_fps.ok);
  EXPECT_EQ(no_fps.value,
            "invalid args `fps` for command `start_screen_video_capture`: command start_screen_video_capture missing "
            "required key fps");
  auto negative_fps = commands_.call("start_screen_video_capture", {{"sourceId", "screen:0:0"}, {"fps", -5}});
  EXPECT_FALSE(negative_fps.ok);
  EXPECT_TRUE(negative_fps.value.is_string());
}

TEST_F(PlatformCommandsTest, WithoutAnX11DisplayCaptureAnswersWhy) {
  testing::ScopedEnv no_display("DISPLAY", std::nullopt);
  auto listed = commands_.call("list_capture_sources");
  EXPECT_FALSE(listed.ok);
  EXPECT_NE(listed.value.get<std::string>().find("X11"), std::string::npos);
  auto started = commands_.call("start_screen_video_capture", {{"sourceId", "screen:0:0"}, {"fps", 30}});
  EXPECT_FALSE(started.ok);
  EXPECT_EQ(started.value, listed.value);
  EXPECT_EQ(commands_.call("stop_screen_video_capture").value, nullptr);
}

}  // namespace
}  // namespace korvallin::commands
