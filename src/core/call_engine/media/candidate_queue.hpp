// The local ICE candidates of one media peer, in gathering order: the stack's handler puts
// without waiting, one reader awaits them. Thread rules: every method may be called from any thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "error.hpp"

namespace korvallin::call_engine {

class CandidateQueue {
 public:
  // Dropped once the queue is closed or its reader is gone.
  void push(Json candidate);
  // No more candidates: a waiting or later reader gets none once the queue is drained.
  void close();
  // The reader is gone: what waits is freed and later pushes are dropped.
  void drop_reader();
  // The next candidate; none once closed and drained. One reader at a time.
  boost::asio::awaitable<std::optional<Json>> next();

 private:
  struct Waiter {
    std::move_only_function<void(std::optional<Json>)> handler;
    boost::asio::any_io_executor executor;
  };
  void wait(Waiter waiter);

  std::mutex mu_;
  std::deque<Json> items_;        // guarded by mu_
  std::optional<Waiter> waiter_;  // guarded by mu_
  bool closed_ = false;           // guarded by mu_
  bool reader_gone_ = false;      // guarded by mu_
};

// The receiving end held by a media peer until its trickle takes it; dropping it drops the reader.
class CandidateReader {
 public:
  explicit CandidateReader(std::shared_ptr<CandidateQueue> queue) : queue_(std::move(queue)) {}
  CandidateReader(CandidateReader&& other) noexcept = default;
  CandidateReader& operator=(CandidateReader&&) = delete;
  CandidateReader(const CandidateReader&) = delete;
  ~CandidateReader() {
    if (queue_) queue_->drop_reader();
  }
  CandidateQueue& queue() const { return *queue_; }

 private:
  std::shared_ptr<CandidateQueue> queue_;
};

}  // namespace korvallin::call_engine
