// The VPN commands: vpn_connect, vpn_disconnect, vpn_status and vpn_info. They run on one VPN
// thread of their own, one at a time; a disconnect or a new connect stops a connect in progress.
#pragma once

#include <filesystem>
#include <memory>

#include "core/api/client.hpp"
#include "core/vpn/vpn_system.hpp"
#include "core/vpn/vpn_worker.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

struct VpnOptions {
  std::filesystem::path data_dir;
  std::shared_ptr<vpn::VpnSystem> platform = nullptr;  // none: this computer's
  std::shared_ptr<vpn::VpnClock> clock = nullptr;           // none: real timers
};

void register_vpn(dispatch::Dispatcher& d, api::ApiClient& api, VpnOptions options);

}  // namespace korvallin::commands
