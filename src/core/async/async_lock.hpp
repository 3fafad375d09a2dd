// A first-come first-served lock that coroutines wait for without holding a thread, so one
// may be held across network I/O. Thread rules: lock() and the guard may be used from any thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvallin::async {

class AsyncLock {
 public:
  // Releases the lock when destroyed (or moved from and destroyed once).
  class Guard {
   public:
    explicit Guard(AsyncLock* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_ != nullptr) owner_->release();
    }

   private:
    AsyncLock* owner_;
  };

  AsyncLock() = default;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;

  boost::asio::awaitable<Guard> lock();
  // The lock at once if it is free, else none.
  std::optional<Guard> try_lock();

 private:
  // The waiting coroutine and the executor it resumes on.
  struct Waiter {
    std::move_only_function<void()> handler;
    boost::asio::any_io_executor executor;
  };

  void acquire(Waiter waiter);
  void release();

  std::mutex mu_;
  bool held_ = false;           // guarded by mu_
  std::deque<Waiter> waiters_;  // guarded by mu_; each is handed the lock in turn
};

}  // namespace korvallin::async
