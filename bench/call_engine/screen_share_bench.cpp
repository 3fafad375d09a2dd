// The screen-share sender at 1920x1080 and 3840x2160 on a desktop that changes every frame:
// the work of one frame (I420 conversion, VP8 encoding and the page's preview), and the running
// sender thread's pace and CPU per frame over a few seconds. Aim at 1080p: at least 7 frames a
// second and under 40 ms of CPU a frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/call_engine/media/video/i420_frame.hpp"
#include "core/call_engine/media/video/remote_video_preview.hpp"
#include "core/call_engine/media/video/screen_share_sender.hpp"
#include "core/call_engine/media/video/vp8_encoder.hpp"

namespace {

using namespace korvallin;
using namespace korvallin::call_engine;

// A desktop-like picture: flat panels with text-like stripes, shifted by `frame`.
capture::Image desktop(std::uint32_t w, std::uint32_t h, std::uint32_t frame) {
  capture::Image image{.width = w, .height = h, .layout = capture::PixelLayout::bgrx, .pixels = {}};
  image.pixels.resize(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &image.pixels[(std::size_t{y} * w + x) * 4];
      const bool text = ((x + frame * 7) / 3 + y / 2) % 11 == 0 && (y / 16) % 3 == 0;
      p[0] = text ? 20 : static_cast<std::uint8_t>(200 + (x / 240) * 5);
      p[1] = text ? 20 : static_cast<std::uint8_t>(210 - (y / 135) * 5);
      p[2] = text ? 20 : 230;
      p[3] = 0;
    }
  }
  return image;
}

void BM_ScreenShareFrame(benchmark::State& state) {
  const auto w = static_cast<std::uint32_t>(state.range(0));
  const auto h = static_cast<std::uint32_t>(state.range(1));
  std::vector<capture::Image> frames;
  for (std::uint32_t i = 0; i < 4; ++i) frames.push_back(desktop(w, h, i));
  auto encoder = Vp8Encoder::open(w, h, 8);
  if (!encoder) {
    state.SkipWithError(encoder.error().c_str());
    return;
  }
  std::size_t bytes = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto& image = frames[n++ % frames.size()];
    auto encoded = (*encoder)->encode(to_i420(image));
    if (encoded) bytes += encoded->size();
    // Every fourth frame also goes to the page (two a second of eight).
    if (n % 4 == 0) benchmark::DoNotOptimize(preview_frame(image));
  }
  state.counters["vp8_bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ScreenShareFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One monitor showing the prepared desktops in turn; a capture costs the copy of one image.
class DesktopBackend final : public capture::CaptureBackend {
 public:
  explicit DesktopBackend(const std::vector<capture::Image>& frames) : frames_(frames) {}
  TextResult<std::vector<capture::MonitorInfo>> monitors() override {
    return std::vector<capture::MonitorInfo>{{.name = "bench", .width = frames_[0].width, .height = frames_[0].height}};
  }
  TextResult<std::vector<capture::WindowInfo>> windows() override { return std::vector<capture::WindowInfo>{}; }
  TextResult<capture::Image> capture(const capture::MonitorInfo&) override { return frames_[n_++ % frames_.size()]; }
  TextResult<capture::Image> capture(const capture::WindowInfo&) override { return std::unexpected(std::string("unused")); }

 private:
  const std::vector<capture::Image>& frames_;
  std::size_t n_ = 0;
};

class CountingTrack final : public LocalVideoTrack {
 public:
  bool write_sample(std::span<const std::uint8_t>, std::chrono::nanoseconds) override {
    ++frames;
    return true;
  }
  std::atomic<int> frames{0};
};

std::chrono::nanoseconds process_cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The sender thread as a call runs it, with its preview mailbox taking every frame it is given.
void BM_ScreenSharePace(benchmark::State& state) {
  const auto w = static_cast<std::uint32_t>(state.range(0));
  const auto h = static_cast<std::uint32_t>(state.range(1));
  std::vector<capture::Image> frames;
  for (std::uint32_t i = 0; i < 4; ++i) frames.push_back(desktop(w, h, i));
  for (auto _ : state) {
    auto track = std::make_shared<CountingTrack>();
    auto preview = capture::FrameMailbox::create([](capture::ScreenVideoFrame frame, capture::FrameMailbox::Delivered delivered) {
      benchmark::DoNotOptimize(frame);
      delivered();
    });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto cpu_before = process_cpu();
    const auto wall_before = std::chrono::steady_clock::now();
    {
      auto thread = start_screen_share_thread({
          .open_backend = [&] { return TextResult<std::unique_ptr<capture::CaptureBackend>>(std::make_unique<DesktopBackend>(frames)); },
          .stop = stop,
          .track = track,
          .preview = preview,
      });
      if (!thread) {
        state.SkipWithError(thread.error().c_str());
        return;
      }
      VideoCaptureHandle sender(stop, std::move(*thread));
      std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_before;
    const std::chrono::duration<double, std::milli> cpu = process_cpu() - cpu_before;
    const double sent = std::max(track->frames.load(), 1);
    state.counters["frames_per_second"] = sent / wall.count();
    state.counters["cpu_ms_per_frame"] = cpu.count() / sent;
  }
}
BENCHMARK(BM_ScreenSharePace)->Args({1920, 1080})->Args({3840, 2160})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

