// Whether the internet answers through the tunnel: a ping to the first two probe resolvers,
// then plain HTTP to all three, three rounds at most.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/vpn/vpn_context.hpp"

namespace korvallin::vpn {

struct ProbeHost {
  std::string address;    // what ping is given
  std::string authority;  // the HTTP URL's host, with a port when one was set
};

// KORVALLIN_VPN_PROBE_HOSTS when it holds three IPv4 addresses (each may carry ":port"),
// separated by commas; else the build's (KORVALLIN_VPN_PROBE_HOSTS in CMake's cache).
std::vector<ProbeHost> probe_hosts();

// nullopt when the internet answered; else the failure text.
boost::asio::awaitable<std::optional<std::string>> check_internet(VpnContext& vpn, VpnPauses& pauses);

}  // namespace korvallin::vpn
