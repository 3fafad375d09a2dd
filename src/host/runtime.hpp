// The shared asynchronous runtime: the network loop run by a small pool of threads, a thread of
// its own for inline commands, and a bounded pool for blocking libraries.
#pragma once

#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "dispatch/dispatcher.hpp"

namespace korvallin::host {

class Runtime {
 public:
  explicit Runtime(unsigned loop_threads, unsigned blocking_threads = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The network loop: sockets, timers, coroutine tasks, the realtime link.
  boost::asio::any_io_executor executor() { return loop_.get_executor(); }
  dispatch::Executors executors() {
    return {.tasks = loop_.get_executor(), .inline_commands = inline_.get_executor(), .blocking = blocking_.get_executor()};
  }

  // Stops every thread and joins them; queued work is dropped. Idempotent.
  void stop();

 private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  boost::asio::io_context loop_;
  boost::asio::io_context inline_{1};
  boost::asio::thread_pool blocking_;
  WorkGuard loop_work_;
  WorkGuard inline_work_;
  std::vector<std::jthread> threads_;
};

}  // namespace korvallin::host
