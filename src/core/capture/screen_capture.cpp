#include "core/capture/screen_capture.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace korvallin::capture {
namespace {

constexpr std::uint32_t kMaxFps = 60;

struct Job {
  std::unique_ptr<CaptureBackend> backend;
  ThumbnailEncoder encoder;
  SourceId source;
  std::chrono::milliseconds period;
  std::shared_ptr<FrameMailbox> mailbox;
};

// Frames are due on a fixed schedule, so capture time does not lower the rate; a late frame
// moves the schedule instead of bursting to catch up. A stop request ends the wait at once.
void run_capture(std::stop_token stop, Job job) {
  std::mutex mu;
  std::condition_variable_any wake;
  auto due = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    if (auto frame = capture_source_frame(*job.backend, job.encoder, job.source)) job.mailbox->put(std::move(*frame));
    due = std::max(due + job.period, std::chrono::steady_clock::now());
    std::unique_lock lock(mu);
    wake.wait_until(lock, stop, due, [] { return false; });
  }
}

struct Running {
  std::shared_ptr<FrameMailbox> mailbox;
  std::jthread thread;
};

}  // namespace

std::chrono::milliseconds frame_period(std::uint32_t fps) {
  const std::uint32_t rate = std::clamp<std::uint32_t>(fps, 1, kMaxFps);
  return std::chrono::milliseconds(1000 / rate);
}

struct ScreenCapture::Impl {
  explicit Impl(BackendFactory factory) : open_backend(std::move(factory)) {}

  BackendFactory open_backend;
  std::mutex slot_mu;
  std::optional<Running> running;  // guarded by slot_mu

  void end_running() {
    if (!running) return;
    running->thread.request_stop();
    running->thread.join();
    running->mailbox->close();
    running.reset();
  }
};

ScreenCapture::ScreenCapture(BackendFactory open_backend)
    : impl_(std::make_unique<Impl>(std::move(open_backend))) {}

ScreenCapture::~ScreenCapture() {
  std::lock_guard lock(impl_->slot_mu);
  impl_->end_running();
}

TextResult<void> ScreenCapture::start(std::string_view source_id, std::uint32_t fps, FrameMailbox::Sink sink) {
  auto source = parse_source_id(source_id);
  if (!source) return std::unexpected(source.error());
  auto backend = impl_->open_backend();
  if (!backend) return std::unexpected(backend.error());
  auto encoder = ThumbnailEncoder::create();
  if (!encoder) return std::unexpected(encoder.error());

  std::lock_guard lock(impl_->slot_mu);
  impl_->end_running();
  auto mailbox = FrameMailbox::create(std::move(sink));
  try {
    std::jthread thread(run_capture, Job{std::move(*backend), std::move(*encoder), *source, frame_period(fps), mailbox});
    impl_->running.emplace(Running{std::move(mailbox), std::move(thread)});
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("cannot start the capture thread: {}", e.what()));
  }
  return {};
}

TextResult<void> ScreenCapture::stop() {
  std::lock_guard lock(impl_->slot_mu);
  impl_->end_running();
  return {};
}

}  // namespace korvallin::capture
