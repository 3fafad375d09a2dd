#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "core/capture/jpeg_probe.hpp"
#include "core/capture/screen_capture.hpp"
#include "core/capture/x_desktop.hpp"

namespace korvallin::capture {
namespace {

using namespace std::chrono_literals;
using testing::close_colour;
using testing::decode_jpeg_data_url;
using testing::TestDesktop;
using testing::Xvfb;

// Counts what the capture thread asks of the real platform, so a test can wait for lookups.
struct Lookups {
  std::mutex mu;
  std::condition_variable changed;
  int count = 0;

  void add() {
    std::lock_guard lock(mu);
    ++count;
    changed.notify_all();
  }
  int now() {
    std::lock_guard lock(mu);
    return count;
  }
  bool wait_for(int n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 10s, [&] { return count >= n; });
  }
};

class CountingBackend final : public CaptureBackend {
 public:
  CountingBackend(std::unique_ptr<CaptureBackend> real, std::shared_ptr<Lookups> lookups)
      : real_(std::move(real)), lookups_(std::move(lookups)) {}
  TextResult<std::vector<MonitorInfo>> monitors() override {
    lookups_->add();
    return real_->monitors();
  }
  TextResult<std::vector<WindowInfo>> windows() override {
    lookups_->add();
    return real_->windows();
  }
  TextResult<Image> capture(const MonitorInfo& m) override { return real_->capture(m); }
  TextResult<Image> capture(const WindowInfo& w) override { return real_->capture(w); }

 private:
  std::unique_ptr<CaptureBackend> real_;
  std::shared_ptr<Lookups> lookups_;
};

struct Received {
  std::mutex mu;
  std::condition_variable arrived;
  std::vector<ScreenVideoFrame> frames;

  FrameMailbox::Sink sink() {
    return [this](ScreenVideoFrame frame, FrameMailbox::Delivered delivered) {
      {
        std::lock_guard lock(mu);
        frames.push_back(std::move(frame));
      }
      arrived.notify_all();
      delivered();
    };
  }
  std::size_t count() {
    std::lock_guard lock(mu);
    return frames.size();
  }
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mu);
    return arrived.wait_for(lock, 10s, [&] { return frames.size() >= n; });
  }
  std::vector<ScreenVideoFrame> since(std::size_t first) {
    std::lock_guard lock(mu);
    return {frames.begin() + static_cast<std::ptrdiff_t>(std::min(first, frames.size())), frames.end()};
  }
};

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = Xvfb::start();
    ASSERT_NE(xvfb_, nullptr);
    desktop_ = std::make_unique<TestDesktop>();
    ASSERT_TRUE(desktop_->ok());
  }

  std::string window_id(std::uint32_t colour, std::uint16_t width = 400, std::uint16_t height = 300) {
    return "window:" + std::to_string(desktop_->open({.width = width, .height = height, .colour = colour, .title = "shared"})) + ":0";
  }

  static void expect_colour(const std::vector<ScreenVideoFrame>& frames, std::uint32_t colour) {
    for (const auto& f : frames) {
      auto image = decode_jpeg_data_url(f.data);
      ASSERT_TRUE(image);
      EXPECT_TRUE(close_colour(image->centre(), colour)) << std::hex << image->centre();
    }
  }

  std::unique_ptr<Xvfb> xvfb_;
  std::unique_ptr<TestDesktop> desktop_;
  std::shared_ptr<Lookups> lookups_ = std::make_shared<Lookups>();
  // Declared before the capture, so the capture thread stops before the frames it fills go away.
  Received received_;
  ScreenCapture capture_{[lookups = lookups_]() -> TextResult<std::unique_ptr<CaptureBackend>> {
    auto real = open_capture_backend();
    if (!real) return std::unexpected(real.error());
    return std::make_unique<CountingBackend>(std::move(*real), lookups);
  }};
};

TEST_F(ScreenCaptureTest, SendsFramesOfTheSharedWindowUntilStopped) {
  ASSERT_TRUE(capture_.start(window_id(0x00ff00, 640, 360), 30, received_.sink()));
  ASSERT_TRUE(received_.wait_for(3));
  ASSERT_TRUE(capture_.stop());
  const auto frames = received_.since(0);
  for (const auto& f : frames) {
    EXPECT_EQ(f.width, 640u);
    EXPECT_EQ(f.height, 360u);
    EXPECT_EQ(decode_jpeg_data_url(f.data)->width, 320);
  }
  expect_colour(frames, 0x00ff00);
  EXPECT_TRUE(capture_.stop());
  EXPECT_EQ(received_.count(), frames.size());
}

TEST_F(ScreenCaptureTest, ASecondStartReplacesTheRunningCapture) {
  const std::string red = window_id(0xff0000);
  const std::string blue = window_id(0x0000ff);
  ASSERT_TRUE(capture_.start(red, 60, received_.sink()));
  ASSERT_TRUE(received_.wait_for(2));
  ASSERT_TRUE(capture_.start(blue, 60, received_.sink()));
  const std::size_t switched = received_.count();
  ASSERT_TRUE(received_.wait_for(switched + 3));
  ASSERT_TRUE(capture_.stop());
  expect_colour(received_.since(switched), 0x0000ff);
}

TEST_F(ScreenCaptureTest, ABadIdLeavesTheRunningCaptureAlone) {
  ASSERT_TRUE(capture_.start(window_id(0xffff00), 60, received_.sink()));
  for (const char* bad : {"screen", "tab:1:0", "screen:x:0", "window:-1:0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(capture_.start(bad, 60, received_.sink()));
  }
  const std::size_t before = received_.count();
  EXPECT_TRUE(received_.wait_for(before + 2));
  expect_colour(received_.since(0), 0xffff00);
}

TEST_F(ScreenCaptureTest, SourcesThatDoNotExistOrVanishSendNothing) {
  ASSERT_TRUE(capture_.start("screen:99:0", 60, received_.sink()));
  ASSERT_TRUE(lookups_->wait_for(3));
  EXPECT_EQ(received_.count(), 0u);

  const std::string id = window_id(0x808080);
  ASSERT_TRUE(capture_.start(id, 60, received_.sink()));
  ASSERT_TRUE(received_.wait_for(1));
  desktop_->close(static_cast<std::uint32_t>(std::stoul(id.substr(7))));
  const int closed_at = lookups_->now();
  // A frame captured before the close is delivered before the next lookup.
  ASSERT_TRUE(lookups_->wait_for(closed_at + 2));
  const std::size_t frames = received_.count();
  ASSERT_TRUE(lookups_->wait_for(closed_at + 5));
  EXPECT_EQ(received_.count(), frames);
  EXPECT_TRUE(capture_.stop());
}

TEST(ScreenCaptureNoDisplayTest, StartAnswersWhyThereIsNothingToCapture) {
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display ? display : "";
  unsetenv("DISPLAY");
  ScreenCapture capture;
  auto started = capture.start("screen:0:0", 30, [](ScreenVideoFrame, FrameMailbox::Delivered d) { d(); });
  if (display) setenv("DISPLAY", kept.c_str(), 1);
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("X11"), std::string::npos);
  EXPECT_TRUE(capture.stop());
}

}  // namespace
}  // namespace korvallin::capture
