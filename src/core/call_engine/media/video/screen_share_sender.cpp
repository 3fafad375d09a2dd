#include "core/call_engine/media/video/screen_share_sender.hpp"

#include <pthread.h>

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/call_engine/media/video/i420_frame.hpp"
#include "core/call_engine/media/video/remote_video_preview.hpp"
#include "core/call_engine/media/video/vp8_encoder.hpp"

namespace korvallin::call_engine {

namespace asio = boost::asio;

namespace {

constexpr std::uint32_t kFramesPerSecond = 1000 / kScreenFrameInterval.count();

// Encodes and writes one capture; a monitor that changed its size starts a new stream.
void send_frame(const ScreenShareInputs& inputs, std::unique_ptr<Vp8Encoder>& encoder, const capture::Image& image) {
  if (!encoder || encoder->width() != image.width || encoder->height() != image.height) {
    auto opened = Vp8Encoder::open(image.width, image.height, kFramesPerSecond);
    if (!opened) return;
    encoder = std::move(*opened);
  }
  auto frame = encoder->encode(to_i420(image));
  if (frame) inputs.track->write_sample(*frame, kScreenFrameInterval);
}

// The first monitor of the backend's desktop, or why there is none.
TextResult<capture::MonitorInfo> first_monitor(capture::CaptureBackend& backend) {
  auto monitors = backend.monitors();
  if (!monitors) return std::unexpected(monitors.error());
  if (monitors->empty()) return std::unexpected(std::string("no monitor to share"));
  return monitors->front();
}

asio::awaitable<void> run_screen_share_loop(ScreenShareInputs inputs, std::unique_ptr<capture::CaptureBackend> backend,
                                            capture::MonitorInfo monitor) {
  RemoteVideoPreview preview(inputs.preview);
  std::unique_ptr<Vp8Encoder> encoder;
  asio::steady_timer pause(co_await asio::this_coro::executor);
  while (!inputs.stop->load()) {
    // The pause counts from the pass's start, so the work of a pass does not slow the pace
    // below eight a second; a pass longer than the interval is followed at once by the next.
    const auto started = std::chrono::steady_clock::now();
    if (auto image = backend->capture(monitor); image && image->width > 0 && image->height > 0) {
      preview.offer(*image, started);
      send_frame(inputs, encoder, *image);
    }
    pause.expires_at(started + kScreenFrameInterval);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace

TextResult<std::thread> start_screen_share_thread(ScreenShareInputs inputs) {
  std::promise<TextResult<void>> ready;
  auto found = ready.get_future();
  std::thread thread([inputs = std::move(inputs), ready = std::move(ready)]() mutable {
    // Named, so a debugger or /proc/<pid>/task shows whether a share is running.
    pthread_setname_np(pthread_self(), "screen-share");
    // The backend is opened on this thread, which keeps it for the share's life.
    auto backend = inputs.open_backend();
    auto monitor = backend ? first_monitor(**backend) : TextResult<capture::MonitorInfo>(std::unexpected(backend.error()));
    if (!monitor) {
      ready.set_value(std::unexpected(monitor.error()));
      return;
    }
    ready.set_value({});
    asio::io_context runtime(1);
    asio::co_spawn(runtime, run_screen_share_loop(std::move(inputs), std::move(*backend), *monitor), asio::detached);
    runtime.run();
  });
  if (auto outcome = found.get(); !outcome) {
    thread.join();
    return std::unexpected(outcome.error());
  }
  return thread;
}

}  // namespace korvallin::call_engine
