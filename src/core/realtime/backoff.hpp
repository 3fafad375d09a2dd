// The pause between connection attempts: doubles from the first pause up to a cap.
// Not thread-safe: owned by one connection task.
#pragma once

#include <algorithm>
#include <chrono>

namespace korvallin::realtime {

class Backoff {
 public:
  Backoff(std::chrono::milliseconds first, std::chrono::milliseconds cap) : first_(first), cap_(cap), next_(first) {}

  // The pause to wait now; the one after it is twice as long, held at the cap.
  std::chrono::milliseconds next() {
    const auto pause = next_;
    next_ = std::min(next_ * 2, cap_);
    return pause;
  }

  // After a connection opened, the next failure waits the first pause again.
  void reset() { next_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds cap_;
  std::chrono::milliseconds next_;
};

}  // namespace korvallin::realtime
