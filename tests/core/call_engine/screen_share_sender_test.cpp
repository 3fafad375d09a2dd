#include <gtest/gtest.h>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/call_engine/media/video/remote_video_preview.hpp"
#include "core/call_engine/media/video/screen_share_sender.hpp"
#include "core/encoding/base64.hpp"

namespace korvallin::call_engine {
namespace {

using namespace std::chrono_literals;
using capture::Image;
using capture::MonitorInfo;
using capture::PixelLayout;

Image solid(std::uint32_t w, std::uint32_t h, PixelLayout layout, std::array<std::uint8_t, 4> pixel) {
  Image image{.width = w, .height = h, .layout = layout, .pixels = {}};
  image.pixels.reserve(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
  return image;
}

// Monitors as a platform lists them; red BGRX pixels; chosen passes fail.
class ScriptedBackend final : public capture::CaptureBackend {
 public:
  struct Shared {
    std::mutex mu;
    std::optional<std::vector<MonitorInfo>> monitors;  // none: the listing fails
    std::map<std::string, int> captures;
    std::set<int> failing_passes;
    int passes = 0;
  };
  explicit ScriptedBackend(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  TextResult<std::vector<MonitorInfo>> monitors() override {
    std::lock_guard lock(shared_->mu);
    if (!shared_->monitors) return std::unexpected(std::string("no display"));
    return *shared_->monitors;
  }
  TextResult<std::vector<capture::WindowInfo>> windows() override { return std::vector<capture::WindowInfo>{}; }
  TextResult<Image> capture(const MonitorInfo& m) override {
    std::lock_guard lock(shared_->mu);
    ++shared_->captures[m.name];
    if (shared_->failing_passes.contains(++shared_->passes)) return std::unexpected(std::string("refused"));
    return solid(m.width, m.height, PixelLayout::bgrx, {0, 0, 255, 0});
  }
  TextResult<Image> capture(const capture::WindowInfo&) override { return std::unexpected(std::string("unused")); }

 private:
  std::shared_ptr<Shared> shared_;
};

struct DecodedFrame {
  unsigned width = 0;
  unsigned height = 0;
  std::array<int, 3> centre{};  // Y, U, V
};

// A real VP8 decoder on the written samples, as the receiving browser reads them.
class Vp8Reader {
 public:
  Vp8Reader() { EXPECT_EQ(vpx_codec_dec_init(&ctx_, vpx_codec_vp8_dx(), nullptr, 0), VPX_CODEC_OK); }
  ~Vp8Reader() { vpx_codec_destroy(&ctx_); }
  std::optional<DecodedFrame> decode(const std::vector<std::uint8_t>& sample) {
    if (vpx_codec_decode(&ctx_, sample.data(), static_cast<unsigned>(sample.size()), nullptr, 0) != VPX_CODEC_OK) return {};
    vpx_codec_iter_t iter = nullptr;
    vpx_image_t* img = vpx_codec_get_frame(&ctx_, &iter);
    if (!img) return {};
    auto at = [&](int plane, unsigned x, unsigned y) { return int(img->planes[plane][y * img->stride[plane] + x]); };
    return DecodedFrame{img->d_w, img->d_h,
                        {at(0, img->d_w / 2, img->d_h / 2), at(1, img->d_w / 4, img->d_h / 4), at(2, img->d_w / 4, img->d_h / 4)}};
  }

 private:
  vpx_codec_ctx_t ctx_{};
};

class RecordingTrack final : public LocalVideoTrack {
 public:
  bool write_sample(std::span<const std::uint8_t> frame, std::chrono::nanoseconds duration) override {
    std::lock_guard lock(mu);
    samples.emplace_back(frame.begin(), frame.end());
    durations.push_back(duration);
    return true;
  }
  std::mutex mu;
  std::vector<std::vector<std::uint8_t>> samples;
  std::vector<std::chrono::nanoseconds> durations;
};

struct Share {
  std::shared_ptr<ScriptedBackend::Shared> platform = std::make_shared<ScriptedBackend::Shared>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<RecordingTrack> track = std::make_shared<RecordingTrack>();
  std::mutex mu;
  std::vector<capture::ScreenVideoFrame> previews;
  std::shared_ptr<capture::FrameMailbox> mailbox = capture::FrameMailbox::create([this](auto frame, auto delivered) {
    std::lock_guard lock(mu);
    previews.push_back(std::move(frame));
    delivered();
  });

  int captures(const std::string& monitor) {
    std::lock_guard lock(platform->mu);
    return platform->captures[monitor];
  }
  int passes() {
    std::lock_guard lock(platform->mu);
    return platform->passes;
  }
  std::size_t samples() {
    std::lock_guard lock(track->mu);
    return track->samples.size();
  }
  std::size_t preview_count() {
    std::lock_guard lock(mu);
    return previews.size();
  }

  TextResult<std::thread> start() {
    return start_screen_share_thread({.open_backend = [p = platform]() -> TextResult<std::unique_ptr<capture::CaptureBackend>> {
                                        return std::make_unique<ScriptedBackend>(p);
                                      },
                                      .stop = stop,
                                      .track = track,
                                      .preview = mailbox});
  }
};

// Waits for the share to have done enough, however slowly a loaded machine lets it run.
void wait_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
}

TEST(ScreenShareSenderTest, OnlyTheFirstMonitorIsSentAsDecodableVp8WithTheRightColours) {
  Share share;
  share.platform->monitors = {{.name = "first", .width = 1280, .height = 720}, {.name = "second", .width = 800, .height = 600}};
  auto started = share.start();
  ASSERT_TRUE(started.has_value()) << started.error();
  auto& thread = *started;
  wait_until([&] { return share.captures("first") >= 5; });
  share.stop->store(true);
  thread.join();

  EXPECT_EQ(share.platform->captures.count("second"), 0u);
  const int captured = share.platform->captures["first"];
  ASSERT_GE(captured, 5);
  ASSERT_EQ(int(share.track->samples.size()), captured);
  EXPECT_EQ(share.track->durations.front(), 125ms);
  Vp8Reader reader;
  for (const auto& sample : share.track->samples) {
    auto frame = reader.decode(sample);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 1280u);
    EXPECT_EQ(frame->height, 720u);
    // Pure red in BT.601 limited range: Y 81, U 90, V 240.
    EXPECT_NEAR(frame->centre[0], 81, 6);
    EXPECT_NEAR(frame->centre[1], 90, 6);
    EXPECT_NEAR(frame->centre[2], 240, 6);
  }
}

TEST(ScreenShareSenderTest, WithoutMonitorsTheStartFailsWithTheReasonAndSendsNothing) {
  for (bool listing_fails : {false, true}) {
    Share share;
    if (!listing_fails) share.platform->monitors = std::vector<MonitorInfo>{};
    auto thread = share.start();
    ASSERT_FALSE(thread.has_value());
    EXPECT_EQ(thread.error(), listing_fails ? "no display" : "no monitor to share");
    EXPECT_TRUE(share.platform->captures.empty());
    EXPECT_TRUE(share.track->samples.empty());
    EXPECT_TRUE(share.previews.empty());
  }
}

TEST(ScreenShareSenderTest, AFailedCaptureSkipsItsPassAndTheShareGoesOn) {
  Share share;
  share.platform->monitors = {{.name = "first", .width = 320, .height = 240}};
  share.platform->failing_passes = {1, 3};
  auto started = share.start();
  ASSERT_TRUE(started.has_value()) << started.error();
  auto& thread = *started;
  wait_until([&] { return share.passes() >= 5 && share.preview_count() >= 1; });
  share.stop->store(true);
  thread.join();
  const int passes = share.platform->passes;
  ASSERT_GE(passes, 5);
  EXPECT_EQ(int(share.track->samples.size()), passes - 2);
  Vp8Reader reader;
  for (const auto& sample : share.track->samples) EXPECT_TRUE(reader.decode(sample));
  // The first preview waits for the first capture that worked.
  ASSERT_FALSE(share.previews.empty());
  EXPECT_EQ(share.previews.front().width, 320u);
}

TEST(ScreenShareSenderTest, ThePreviewIsAtMost640x360InRgba) {
  Share share;
  share.platform->monitors = {{.name = "first", .width = 1920, .height = 1080}};
  auto started = share.start();
  ASSERT_TRUE(started.has_value()) << started.error();
  auto& thread = *started;
  wait_until([&] { return share.samples() >= 10 && share.preview_count() >= 3; });
  share.stop->store(true);
  thread.join();
  ASSERT_GE(share.track->samples.size(), 10u);
  ASSERT_GE(share.previews.size(), 3u);
  const auto& frame = share.previews.front();
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.height, 360u);
  auto pixels = encoding::base64_decode(frame.data);
  ASSERT_TRUE(pixels);
  ASSERT_EQ(pixels->size(), 640u * 360 * 4);
  EXPECT_EQ((std::vector<std::uint8_t>(pixels->begin(), pixels->begin() + 4)), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_TRUE(remote_video_json(frame).dump().starts_with(R"({"width":640,"height":360,"data_base64":")"));
}

// The pace counts from each capture's start, not from when the scaled copy reaches the page, so it is
// checked against the capture times the sender hands over.
TEST(RemoteVideoPreviewTest, ForwardsAtMostTwoASecondByCaptureTime) {
  int forwarded = 0;
  auto mailbox = capture::FrameMailbox::create([&](auto, auto delivered) {
    ++forwarded;
    delivered();
  });
  RemoteVideoPreview preview(mailbox);
  const auto image = solid(64, 36, PixelLayout::rgbx, {1, 2, 3, 0});
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<std::chrono::milliseconds, bool>> offers = {
      {0ms, true}, {100ms, false}, {499ms, false}, {500ms, true}, {999ms, false}, {1000ms, true}, {1700ms, true}};
  for (const auto& [at, sent] : offers) {
    const int before = forwarded;
    preview.offer(image, start + at);
    EXPECT_EQ(forwarded - before, sent ? 1 : 0) << at.count() << " ms";
  }
}

TEST(RemoteVideoPreviewTest, ScalesDownKeepingTheAspectAndGivesRgba) {
  struct Case {
    std::uint32_t w, h;
    PixelLayout layout;
    std::array<std::uint8_t, 4> pixel;
    std::uint32_t out_w, out_h;
  };
  for (const auto& c : {Case{3840, 2160, PixelLayout::rgbx, {10, 20, 30, 0}, 640, 360},
                        Case{1200, 1200, PixelLayout::bgrx, {30, 20, 10, 7}, 360, 360},
                        Case{2560, 400, PixelLayout::rgbx, {10, 20, 30, 0}, 640, 100},
                        Case{320, 200, PixelLayout::bgrx, {30, 20, 10, 0}, 320, 200}}) {
    auto frame = preview_frame(solid(c.w, c.h, c.layout, c.pixel));
    EXPECT_EQ(frame.width, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(frame.height, c.out_h) << c.w << "x" << c.h;
    auto pixels = encoding::base64_decode(frame.data);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), std::size_t{c.out_w} * c.out_h * 4);
    // The box filter may round a shade down.
    const auto* last = pixels->data() + pixels->size() - 4;
    EXPECT_NEAR(last[0], 10, 1);
    EXPECT_NEAR(last[1], 20, 1);
    EXPECT_NEAR(last[2], 30, 1);
    EXPECT_EQ(last[3], 255);
  }
}

}  // namespace
}  // namespace korvallin::call_engine
