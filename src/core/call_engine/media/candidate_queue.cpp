#include "core/call_engine/media/candidate_queue.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

}  // namespace

void CandidateQueue::push(Json candidate) {
  std::optional<Waiter> ready;
  {
    std::lock_guard lock(mu_);
    if (closed_ || reader_gone_) return;
    if (!waiter_) {
      items_.push_back(std::move(candidate));
      return;
    }
    ready = std::exchange(waiter_, std::nullopt);
  }
  // Never resumed inline: the pushing thread belongs to the media stack.
  asio::post(ready->executor, [h = std::move(ready->handler), c = std::move(candidate)]() mutable { h(std::move(c)); });
}

void CandidateQueue::close() {
  std::optional<Waiter> ready;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    ready = std::exchange(waiter_, std::nullopt);
  }
  if (ready) asio::post(ready->executor, [h = std::move(ready->handler)]() mutable { h(std::nullopt); });
}

void CandidateQueue::drop_reader() {
  std::lock_guard lock(mu_);
  reader_gone_ = true;
  items_.clear();
}

void CandidateQueue::wait(Waiter waiter) {
  std::optional<Json> item;
  {
    std::lock_guard lock(mu_);
    if (items_.empty() && !closed_) {
      waiter_.emplace(std::move(waiter));
      return;
    }
    if (!items_.empty()) {
      item = std::move(items_.front());
      items_.pop_front();
    }
  }
  asio::post(waiter.executor, [h = std::move(waiter.handler), c = std::move(item)]() mutable { h(std::move(c)); });
}

asio::awaitable<std::optional<Json>> CandidateQueue::next() {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<Json>)>(
      [this](auto handler) {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        wait(Waiter{[h = std::move(handler)](std::optional<Json> c) mutable { std::move(h)(std::move(c)); },
                    std::move(executor)});
      },
      asio::use_awaitable);
}

}  // namespace korvallin::call_engine
