// Hands captured frames to the page one at a time. While one frame is being delivered only the
// newest waiting frame is kept, so a page that falls behind sees fewer frames, never a queue.
// Thread rules: every method may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/capture/capture_sources.hpp"

namespace korvallin::capture {

class FrameMailbox : public std::enable_shared_from_this<FrameMailbox> {
 public:
  using Delivered = std::function<void()>;
  // Takes one frame and calls `delivered` once the page has it (at once, or later from any thread).
  using Sink = std::function<void(ScreenVideoFrame frame, Delivered delivered)>;

  static std::shared_ptr<FrameMailbox> create(Sink sink);

  // Delivers the frame now, or keeps it in place of a frame still waiting.
  void put(ScreenVideoFrame frame);
  // Drops the waiting frame; no delivery starts after this returns.
  void close();
  // Frames replaced before they could be delivered.
  std::uint64_t replaced() const;

 private:
  explicit FrameMailbox(Sink sink) : sink_(std::move(sink)) {}
  void hand_over(ScreenVideoFrame frame);
  void on_delivered();

  const Sink sink_;
  mutable std::mutex mu_;
  std::optional<ScreenVideoFrame> waiting_;  // guarded by mu_
  bool in_flight_ = false;                   // guarded by mu_
  bool closed_ = false;                      // guarded by mu_
  std::uint64_t replaced_ = 0;               // guarded by mu_
};

}  // namespace korvallin::capture
