#include "host/runtime.hpp"

namespace korvallin::host {

Runtime::Runtime(unsigned loop_threads, unsigned blocking_threads)
    : loop_(static_cast<int>(loop_threads)),
      blocking_(blocking_threads),
      loop_work_(boost::asio::make_work_guard(loop_)),
      inline_work_(boost::asio::make_work_guard(inline_)) {
  threads_.reserve(loop_threads + 1);
  for (unsigned i = 0; i < loop_threads; ++i) threads_.emplace_back([this] { loop_.run(); });
  threads_.emplace_back([this] { inline_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  loop_work_.reset();
  inline_work_.reset();
  loop_.stop();
  inline_.stop();
  blocking_.stop();
  threads_.clear();  // joins
  blocking_.join();
}

}  // namespace korvallin::host
