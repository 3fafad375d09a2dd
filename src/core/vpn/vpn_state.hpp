// The VPN's state besides connecting: leaving the tunnel, the saved record checked against the
// computer, and the server's VPN information.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/vpn/vpn_context.hpp"
#include "error.hpp"

namespace korvallin::vpn {

// The tunnel down first, then the server session ended; the saved record says disconnected.
boost::asio::awaitable<Result<Json>> vpn_disconnect(VpnContext& vpn);

// The saved record, corrected when the tunnel stopped or was left behind.
Result<Json> vpn_status(VpnContext& vpn);

// GET "/vpn", three tries; a tunnel nothing accounts for is removed first.
boost::asio::awaitable<Result<Json>> vpn_info(VpnContext& vpn);

}  // namespace korvallin::vpn
