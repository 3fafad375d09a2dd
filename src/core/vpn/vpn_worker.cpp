#include "core/vpn/vpn_worker.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvallin::vpn {
namespace {

namespace asio = boost::asio;

// One pause at a time: the commands run one at a time on one thread.
class TimerClock final : public VpnClock {
 public:
  asio::awaitable<void> pause(std::chrono::milliseconds wait) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    current_ = &timer;
    (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    current_ = nullptr;
  }
  void interrupt() override {
    if (current_ != nullptr) current_->cancel();
  }

 private:
  asio::steady_timer* current_ = nullptr;
};

}  // namespace

std::shared_ptr<VpnClock> make_timer_clock() { return std::make_shared<TimerClock>(); }

VpnWorker::VpnWorker(std::shared_ptr<VpnClock> clock)
    : clock_(std::move(clock)), thread_([this] { io_.run(); }) {}

VpnWorker::~VpnWorker() {
  work_.reset();
  io_.stop();
  thread_.join();
}

VpnTicket VpnWorker::arrive(bool stops_earlier) {
  const VpnTicket ticket = next_++;
  if (stops_earlier) {
    stop_below_ = ticket;
    if (connect_) clock_->interrupt();
  }
  return ticket;
}

}  // namespace korvallin::vpn
