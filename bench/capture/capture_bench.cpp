// Screen capture cost on a private 1280x800 Xvfb: one frame (grab, resize, JPEG), and a running
// 30 fps capture with its achieved rate and process CPU per frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/capture/capture_sources.hpp"
#include "core/capture/screen_capture.hpp"
#include "core/capture/x_desktop.hpp"

namespace korvallin::capture {
namespace {

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A screen with a few coloured windows, so the JPEG has edges to encode.
struct Desktop {
  std::unique_ptr<testing::Xvfb> xvfb = testing::Xvfb::start();
  std::unique_ptr<testing::TestDesktop> windows;

  Desktop() {
    if (!xvfb) return;
    windows = std::make_unique<testing::TestDesktop>();
    const std::uint32_t colours[] = {0xe04040, 0x40e040, 0x4040e0, 0xe0e040, 0x40e0e0};
    for (int i = 0; i < 5; ++i) {
      windows->open({.x = static_cast<std::int16_t>(60 + i * 230), .y = static_cast<std::int16_t>(40 + i * 130),
                     .width = 400, .height = 300, .colour = colours[i], .title = "bench"});
    }
  }
};

void BM_OneScreenFrame(benchmark::State& state) {
  Desktop desktop;
  auto backend = open_capture_backend();
  auto encoder = ThumbnailEncoder::create();
  if (!desktop.xvfb || !backend || !encoder) {
    state.SkipWithError("no X server");
    return;
  }
  for (auto _ : state) {
    auto frame = capture_source_frame(**backend, *encoder, ScreenSource{0});
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneScreenFrame)->Unit(benchmark::kMillisecond);

// The preview step alone (resize and JPEG), on a 1280x800 image with a gradient.
void BM_PreviewOf1280x800(benchmark::State& state) {
  Image image{.width = 1280, .height = 800, .layout = PixelLayout::bgrx, .pixels = {}};
  image.pixels.resize(std::size_t{1280} * 800 * 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7 / 4096);
  auto encoder = ThumbnailEncoder::create();
  for (auto _ : state) {
    auto url = encoder->data_url(image);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_PreviewOf1280x800)->Unit(benchmark::kMillisecond);

void BM_ScreenCaptureAt30Fps(benchmark::State& state) {
  Desktop desktop;
  if (!desktop.xvfb) {
    state.SkipWithError("no X server");
    return;
  }
  constexpr auto kRun = std::chrono::seconds(5);
  for (auto _ : state) {
    std::atomic<int> frames{0};
    ScreenCapture capture;
    const double cpu_before = process_cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    auto ok = capture.start("screen:0:0", 30, [&](ScreenVideoFrame, FrameMailbox::Delivered done) {
      frames.fetch_add(1);
      done();
    });
    if (!ok) {
      state.SkipWithError(ok.error().c_str());
      return;
    }
    std::this_thread::sleep_for(kRun);
    (void)capture.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = process_cpu_seconds() - cpu_before;
    state.counters["achieved_fps"] = frames.load() / wall;
    state.counters["cpu_ms_per_frame"] = frames.load() > 0 ? cpu * 1000.0 / frames.load() : 0.0;
  }
}
BENCHMARK(BM_ScreenCaptureAt30Fps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvallin::capture
