// Runs a blocking call (SQLite, Argon2id, a capture) on the bounded blocking pool and resumes
// the awaiting coroutine on its own executor, so the loop's threads never block.
#pragma once

#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvallin::async {

// `fn` is called once, on the pool, while the caller waits; pass named objects (g++ 12 mishandles
// temporaries in co_await expressions). Its result must be default-constructible.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> on_blocking_pool(const boost::asio::any_io_executor& pool, F& fn) {
  using R = std::invoke_result_t<F&>;
  auto job = [&fn]() -> boost::asio::awaitable<R> { co_return fn(); };
  co_return co_await boost::asio::co_spawn(pool, job, boost::asio::use_awaitable);
}

}  // namespace korvallin::async
