// Taking the tunnel down: the full teardown, the removal of a tunnel nothing accounts for, and
// the wait for the tunnel to vanish. The first two block the VPN thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/vpn/vpn_context.hpp"

namespace korvallin::vpn {

// Removes the tunnel, its routes and rules, and restores DNS, each step whatever the others did;
// the failure text when the tunnel still exists at the end.
std::optional<std::string> teardown_tunnel(VpnSystem& system, const std::filesystem::path& data_dir);

// When a tunnel exists: the removal sequence and the DNS restore. Reports nothing.
void remove_stale_tunnel(VpnSystem& system, const std::filesystem::path& data_dir);

// Checks every 250 ms (at least once, `limit` / 250 times) until the tunnel is gone: true then.
boost::asio::awaitable<bool> wait_for_tunnel_service(VpnSystem& system, VpnPauses& pauses,
                                                     std::chrono::milliseconds limit);

}  // namespace korvallin::vpn
