// Strict checks of the address texts a tunnel configuration may carry.
#pragma once

#include <string_view>

namespace korvallin::vpn {

// Dotted decimal, four parts 0-255 without leading zeros: "10.0.0.2".
bool is_ipv4_address(std::string_view text);
// An IPv4 address, "/" and a prefix length 0-32: "10.0.0.0/8".
bool is_ipv4_cidr(std::string_view text);
// A host name or IPv4 address, ":" and a port 1-65535: "vpn.example.com:51820".
bool is_endpoint(std::string_view text);

}  // namespace korvallin::vpn
