// What every VPN command works with: the data directory, the computer, the VPN thread and the
// server client.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/vpn/vpn_system.hpp"
#include "core/vpn/vpn_worker.hpp"

namespace korvallin::vpn {

struct VpnContext {
  std::filesystem::path data_dir;
  std::shared_ptr<VpnSystem> system;
  VpnWorker& worker;
  api::ApiClient& api;
  // The runtime's network loop, which owns the probe client's sockets.
  boost::asio::any_io_executor loop;
};

// One command's pauses: false when the command was asked to stop (then it ends early).
class VpnPauses {
 public:
  VpnPauses(VpnWorker& worker, VpnTicket ticket) : worker_(worker), ticket_(ticket) {}
  bool stopped() const { return worker_.stop_requested(ticket_); }
  boost::asio::awaitable<bool> pause(std::chrono::milliseconds wait) {
    if (stopped()) co_return false;
    co_await worker_.clock().pause(wait);
    co_return !stopped();
  }

 private:
  VpnWorker& worker_;
  VpnTicket ticket_;
};

}  // namespace korvallin::vpn
