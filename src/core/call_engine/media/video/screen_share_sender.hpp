// The screen-share sender: on a thread of its own with its own runtime and capture backend, it
// captures the first monitor at most eight times a second (passes start 125 ms apart), shows it
// to the page through the preview and writes it to the call's video track as one VP8 frame.
// Setting `stop` ends it at its next pass. Thread rules: it shares only `stop`, the track and the preview's mailbox.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "core/capture/capture_backend.hpp"
#include "core/capture/frame_mailbox.hpp"
#include "error.hpp"

namespace korvallin::call_engine {

inline constexpr std::chrono::milliseconds kScreenFrameInterval{125};

// Where the stack takes the encoded frames of the local video.
class LocalVideoTrack {
 public:
  virtual ~LocalVideoTrack() = default;
  // False when the stack did not take the frame.
  virtual bool write_sample(std::span<const std::uint8_t> frame, std::chrono::nanoseconds duration) = 0;
};

struct ScreenShareInputs {
  std::function<TextResult<std::unique_ptr<capture::CaptureBackend>>()> open_backend;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<LocalVideoTrack> track;
  std::shared_ptr<capture::FrameMailbox> preview;  // "call_remote_video"; may be empty
};

// Waits until the thread has opened its backend and found the first monitor. Without one the
// thread ends and the answer is the reason (the backend's or the listing's error, or "no monitor
// to share"); a failed capture later only skips that pass.
// Throws std::system_error when the system cannot make the thread.
TextResult<std::thread> start_screen_share_thread(ScreenShareInputs inputs);

// A running sender; dropping the handle stops the thread and waits for its current pass.
class VideoCaptureHandle {
 public:
  VideoCaptureHandle(std::shared_ptr<std::atomic<bool>> stop, std::thread thread)
      : stop_(std::move(stop)), thread_(std::move(thread)) {}
  ~VideoCaptureHandle() {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
  }
  VideoCaptureHandle(const VideoCaptureHandle&) = delete;
  VideoCaptureHandle& operator=(const VideoCaptureHandle&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace korvallin::call_engine
