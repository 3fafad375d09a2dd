// The one thread the VPN commands run on, one command at a time. The tunnel's operations block
// for child processes, consent prompts and fixed sleeps; here they never hold a runtime thread.
// A disconnect or a newer connect asks a connect in progress to stop; the connect notices at
// its next step or pause and rolls back what it did.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/async/async_lock.hpp"

namespace korvallin::vpn {

// The VPN commands' own pauses; tests give a virtual clock.
class VpnClock {
 public:
  virtual ~VpnClock() = default;
  // Waits without holding the thread; ends early at interrupt(). Runs on the VPN thread.
  virtual boost::asio::awaitable<void> pause(std::chrono::milliseconds wait) = 0;
  // Ends the pause under way, if any. Called on the VPN thread.
  virtual void interrupt() = 0;
};

std::shared_ptr<VpnClock> make_timer_clock();

// A command's place in the queue: a connect stops once a later disconnect or connect arrived.
using VpnTicket = std::uint64_t;

// Thread rules: everything but executor() runs on the VPN thread itself.
class VpnWorker {
 public:
  explicit VpnWorker(std::shared_ptr<VpnClock> clock);
  VpnWorker(const VpnWorker&) = delete;
  VpnWorker& operator=(const VpnWorker&) = delete;
  // Ends the thread; what was still queued is dropped.
  ~VpnWorker();

  boost::asio::any_io_executor executor() { return io_.get_executor(); }
  VpnClock& clock() { return *clock_; }

  // Takes a ticket; `stops_earlier` makes every connect that arrived before it stop.
  VpnTicket arrive(bool stops_earlier);
  bool stop_requested(VpnTicket ticket) const { return ticket < stop_below_; }
  // While a connect holds its turn, a stop request also ends its pause under way.
  void connect_running(std::optional<VpnTicket> ticket) { connect_ = ticket; }
  // One command at a time, in order of arrival.
  async::AsyncLock& turn() { return turn_; }

 private:
  // Declared before the loop: commands still queued at exit are destroyed with the loop and
  // give their turn back on the way.
  std::shared_ptr<VpnClock> clock_;
  async::AsyncLock turn_;
  VpnTicket next_ = 0;
  VpnTicket stop_below_ = 0;
  std::optional<VpnTicket> connect_{};
  boost::asio::io_context io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  std::thread thread_;
};

}  // namespace korvallin::vpn
