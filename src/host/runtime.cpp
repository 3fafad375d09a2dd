#include "host/runtime.hpp"

namespace korvallin::host {

Runtime::Runtime(unsigned threads) : work_(boost::asio::make_work_guard(ioc_)) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { ioc_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  work_.reset();
  ioc_.stop();
  threads_.clear();  // joins
}

}  // namespace korvallin::host
