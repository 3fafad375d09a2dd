// Connecting the computer to the VPN: a server session for the computer's key, the tunnel up,
// its handshake and the internet through it checked, and everything rolled back on failure.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/vpn/vpn_context.hpp"
#include "error.hpp"

namespace korvallin::vpn {

// The status record, also for an attempt that failed in an expected way (then with `error`);
// an AppError only for a key, configuration or file failure.
boost::asio::awaitable<Result<Json>> vpn_connect(VpnContext& vpn, VpnTicket ticket);

// DELETE "/vpn/session"; its outcome is not used.
boost::asio::awaitable<void> end_vpn_session(api::ApiClient& api);

}  // namespace korvallin::vpn
