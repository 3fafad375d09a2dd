#include "core/async/async_lock.hpp"

#include <optional>

#include <boost/asio/post.hpp>

namespace korvallin::async {
namespace {

namespace asio = boost::asio;

// Never resumed inline: the releasing thread may be deep inside another coroutine.
template <class Waiter>
void resume(Waiter waiter) {
  asio::post(waiter.executor, std::move(waiter.handler));
}

}  // namespace

asio::awaitable<AsyncLock::Guard> AsyncLock::lock() {
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
      [this](auto handler) {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        acquire(Waiter{[h = std::move(handler)]() mutable { std::move(h)(); }, std::move(executor)});
      },
      asio::use_awaitable);
  co_return Guard(this);
}

std::optional<AsyncLock::Guard> AsyncLock::try_lock() {
  std::lock_guard lock(mu_);
  if (held_) return std::nullopt;
  held_ = true;
  return Guard(this);
}

void AsyncLock::acquire(Waiter waiter) {
  {
    std::lock_guard lock(mu_);
    if (held_) {
      waiters_.push_back(std::move(waiter));
      return;
    }
    held_ = true;
  }
  resume(std::move(waiter));
}

void AsyncLock::release() {
  std::optional<Waiter> next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    next.emplace(std::move(waiters_.front()));  // the lock passes on without being freed
    waiters_.pop_front();
  }
  resume(std::move(*next));
}

}  // namespace korvallin::async
