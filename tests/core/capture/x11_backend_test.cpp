#include <gtest/gtest.h>

#include <cstdlib>

#include "core/capture/capture_sources.hpp"
#include "core/capture/jpeg_probe.hpp"
#include "core/capture/x_desktop.hpp"

namespace korvallin::capture {
namespace {

using testing::close_colour;
using testing::decode_jpeg_data_url;
using testing::TestDesktop;
using testing::WindowSpec;
using testing::Xvfb;

const std::string kEditorClass("editor\0Editor\0", 14);

class X11CaptureTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& xvfb_args = {}) {
    xvfb_ = Xvfb::start(xvfb_args);
    ASSERT_NE(xvfb_, nullptr) << "Xvfb did not start";
    desktop_ = std::make_unique<TestDesktop>();
    ASSERT_TRUE(desktop_->ok());
    auto backend = open_capture_backend();
    ASSERT_TRUE(backend) << backend.error();
    backend_ = std::move(*backend);
    auto encoder = ThumbnailEncoder::create();
    ASSERT_TRUE(encoder) << encoder.error();
    encoder_.emplace(std::move(*encoder));
  }
  void SetUp() override { start(); }

  std::vector<CaptureSource> list() { return list_capture_sources(*backend_, *encoder_); }

  std::vector<CaptureSource> windows() {
    std::vector<CaptureSource> out;
    for (auto& s : list()) {
      if (s.kind == "window") out.push_back(s);
    }
    return out;
  }

  std::unique_ptr<Xvfb> xvfb_;
  std::unique_ptr<TestDesktop> desktop_;
  std::unique_ptr<CaptureBackend> backend_;
  std::optional<ThumbnailEncoder> encoder_;
};

TEST_F(X11CaptureTest, ListsTheScreenThenWindowsWithPreviews) {
  const auto id = desktop_->open(
      {.x = 100, .y = 100, .width = 300, .height = 200, .colour = 0x20c040, .title = "  Редактор\t", .wm_class = kEditorClass});
  const auto sources = list();
  ASSERT_EQ(sources.size(), 2u);

  const CaptureSource& screen = sources[0];
  EXPECT_EQ(screen.to_json().dump(), Json({{"id", "screen:0:0"}, {"kind", "screen"}, {"title", "screen"},
                                           {"appName", "Весь экран"}, {"thumbnail", screen.thumbnail},
                                           {"width", 1280}, {"height", 800}}).dump());
  auto screen_preview = decode_jpeg_data_url(screen.thumbnail);
  ASSERT_TRUE(screen_preview);
  EXPECT_EQ(screen_preview->width, 288);
  EXPECT_EQ(screen_preview->height, 180);

  const CaptureSource& window = sources[1];
  EXPECT_EQ(window.id, "window:" + std::to_string(id) + ":0");
  EXPECT_EQ(window.kind, "window");
  EXPECT_EQ(window.title, "Редактор");
  EXPECT_EQ(window.app_name, "Editor");
  EXPECT_EQ(window.width, 300u);
  EXPECT_EQ(window.height, 200u);
  auto window_preview = decode_jpeg_data_url(window.thumbnail);
  ASSERT_TRUE(window_preview);
  EXPECT_EQ(window_preview->width, 270);
  EXPECT_EQ(window_preview->height, 180);
  EXPECT_TRUE(close_colour(window_preview->centre(), 0x20c040)) << std::hex << window_preview->centre();
}

TEST_F(X11CaptureTest, LeavesOutWindowsThatCannotBeShared) {
  desktop_->open({.width = 300, .height = 200, .title = "unmapped", .mapped = false});
  desktop_->open({.width = 300, .height = 200, .title = "hidden", .hidden_state = true});
  desktop_->open({.width = 119, .height = 500, .title = "narrow"});
  desktop_->open({.width = 500, .height = 79, .title = "low"});
  desktop_->open({.width = 300, .height = 200, .title = " \u00a0 "});
  desktop_->open({.width = 300, .height = 200});
  desktop_->open({.width = 120, .height = 80, .title = "smallest"});
  const auto listed = windows();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].title, "smallest");
  EXPECT_EQ(listed[0].app_name, "");
}

TEST_F(X11CaptureTest, CapturesTheVisiblePartOfAWindowLeavingTheScreen) {
  const auto id = desktop_->open({.x = 1180, .y = 700, .width = 300, .height = 300, .colour = 0x0000ff, .title = "edge"});
  auto frame = capture_source_frame(*backend_, *encoder_, WindowSource{id});
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->width, 300u);
  EXPECT_EQ(frame->height, 300u);
  auto image = decode_jpeg_data_url(frame->data);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 100);  // the 100x100 on screen, never enlarged
  EXPECT_TRUE(close_colour(image->centre(), 0x0000ff));
}

TEST_F(X11CaptureTest, FramesOfMissingSourcesFailWithTheirTexts) {
  EXPECT_EQ(capture_source_frame(*backend_, *encoder_, ScreenSource{99}).error(), "screen not found");
  const auto id = desktop_->open({.title = "short-lived"});
  desktop_->close(id);
  EXPECT_EQ(capture_source_frame(*backend_, *encoder_, WindowSource{id}).error(), "window not found");
}

class X11WithoutSharedMemoryTest : public X11CaptureTest {
 protected:
  void SetUp() override { start({"-extension", "MIT-SHM"}); }
};

TEST_F(X11WithoutSharedMemoryTest, ReadsPixelsThroughGetImage) {
  const auto id = desktop_->open({.width = 320, .height = 180, .colour = 0xff8000, .title = "plain"});
  auto frame = capture_source_frame(*backend_, *encoder_, WindowSource{id});
  ASSERT_TRUE(frame) << frame.error();
  auto image = decode_jpeg_data_url(frame->data);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 320);
  EXPECT_TRUE(close_colour(image->centre(), 0xff8000));
}

TEST(X11DisplayTest, WithoutAnX11DisplayTheErrorSaysSo) {
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display ? display : "";
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  auto wayland = open_capture_backend();
  unsetenv("WAYLAND_DISPLAY");
  auto bare = open_capture_backend();
  if (display) setenv("DISPLAY", kept.c_str(), 1);
  ASSERT_FALSE(wayland);
  EXPECT_NE(wayland.error().find("Wayland"), std::string::npos) << wayland.error();
  ASSERT_FALSE(bare);
  EXPECT_NE(bare.error().find("X11 display"), std::string::npos) << bare.error();
}

}  // namespace
}  // namespace korvallin::capture
