// The one screen video capture of the process: a slot holding at most one capture thread that
// sends a frame of its source at a steady rate. Thread rules: start and stop may be called from
// any thread; they hold the slot's lock while they wait for a running capture to end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/capture/capture_backend.hpp"
#include "core/capture/frame_mailbox.hpp"
#include "error.hpp"

namespace korvallin::capture {

// 1000 / rate in whole milliseconds, the rate 0 read as 1 and capped at 60.
std::chrono::milliseconds frame_period(std::uint32_t fps);

class ScreenCapture {
 public:
  using BackendFactory = std::function<TextResult<std::unique_ptr<CaptureBackend>>()>;

  explicit ScreenCapture(BackendFactory open_backend = open_capture_backend);
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;
  // Stops a running capture.
  ~ScreenCapture();

  // Parses the id first (its error leaves a running capture alone), opens the platform (likewise),
  // then replaces the running capture with one of this source. A source that does not exist is
  // accepted; its capture sends nothing.
  TextResult<void> start(std::string_view source_id, std::uint32_t fps, FrameMailbox::Sink sink);
  // Ends the running capture, if any; no frame is handed to its sink afterwards.
  TextResult<void> stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvallin::capture
