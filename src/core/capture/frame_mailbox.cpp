#include "core/capture/frame_mailbox.hpp"

namespace korvallin::capture {

std::shared_ptr<FrameMailbox> FrameMailbox::create(Sink sink) {
  return std::shared_ptr<FrameMailbox>(new FrameMailbox(std::move(sink)));
}

void FrameMailbox::put(ScreenVideoFrame frame) {
  std::unique_lock lock(mu_);
  if (closed_) return;
  if (in_flight_) {
    if (waiting_) ++replaced_;
    waiting_ = std::move(frame);
    return;
  }
  in_flight_ = true;
  lock.unlock();
  hand_over(std::move(frame));
}

void FrameMailbox::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  waiting_.reset();
}

std::uint64_t FrameMailbox::replaced() const {
  std::lock_guard lock(mu_);
  return replaced_;
}

// The sink runs without the lock, so it may deliver synchronously and re-enter on_delivered.
void FrameMailbox::hand_over(ScreenVideoFrame frame) {
  sink_(std::move(frame), [self = shared_from_this()] { self->on_delivered(); });
}

void FrameMailbox::on_delivered() {
  std::unique_lock lock(mu_);
  if (closed_ || !waiting_) {
    in_flight_ = false;
    return;
  }
  ScreenVideoFrame next = std::move(*waiting_);
  waiting_.reset();
  lock.unlock();
  hand_over(std::move(next));
}

}  // namespace korvallin::capture
