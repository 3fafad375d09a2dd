// Fixed names and texts shared by the VPN files, the tunnel operations and the root program.
#pragma once

namespace korvallin::vpn {

// The interface name wg-quick gets, hence also the base name of its configuration.
inline constexpr const char* kVpnTunnelName = "TARNIVElkos";
inline constexpr const char* kDefaultVpnRegion = "Netherlands";
inline constexpr const char* kDefaultVpnCity = "Amsterdam";
inline constexpr const char* kVpnServerLabel = "TARNIVElkos NL-1";
// The tunnel's resolver when the session names none; also the first internet probe.
inline constexpr const char* kDefaultVpnDns = "1.1.1.1";

}  // namespace korvallin::vpn
