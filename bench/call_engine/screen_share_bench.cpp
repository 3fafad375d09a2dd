// The screen-share sender's work for one captured frame: I420 conversion, VP8 encoding and the
// page's preview, at 1920x1080 and 3840x2160 on a desktop that changes every frame. With the
// sender's 125 ms pause the pace is 1 / (work + 125 ms); aim at 1080p: at least 7 frames a
// second and under 40 ms of CPU a frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/call_engine/media/video/i420_frame.hpp"
#include "core/call_engine/media/video/remote_video_preview.hpp"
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

}  // namespace

