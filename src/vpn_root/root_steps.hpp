// The privileged steps, one per verb; only ever on the tunnel interface "TARNIVElkos".
#pragma once

#include <string>
#include <vector>

#include "core/vpn/vpn_system.hpp"

namespace korvallin::vpn_root {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kRefusedInput = 2;

// Where the steps keep and find things, and what their child programs see.
struct RootSetup {
  std::filesystem::path state_dir = "/run/korvallin-vpn";  // root-only: wg-quick's copy holds the key
  std::filesystem::path resolv_conf = "/etc/resolv.conf";
  // The whole environment of every program started here.
  std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
};

// Removes the bring-up copy a step that never finished left (a crash, the run's time limit), and
// the private key from a down copy an earlier version kept. Runs before up, down and delete.
void sweep_private_copies(const RootSetup& setup);
// Configuration on standard input (checked strictly), wg-quick's copy without DNS, wg-quick up,
// then the resolver. A resolver that cannot be set takes the tunnel down again. The copy with
// the private key exists only while wg-quick up runs; down later uses one without it.
int tunnel_up(vpn::VpnSystem& system, const RootSetup& paths, const std::string& input);
int tunnel_down(vpn::VpnSystem& system, const RootSetup& paths);
// The interface deleted, wg-quick's rules and firewall table removed, whatever state it had.
int tunnel_delete(vpn::VpnSystem& system, const RootSetup& paths);
int clear_routes(vpn::VpnSystem& system, const RootSetup& setup);
// `wg show TARNIVElkos latest-handshakes`, passed through on standard output.
int show_handshakes(vpn::VpnSystem& system, const RootSetup& setup);
// The snapshot's JSON on standard input (checked strictly) written back.
int restore_dns(vpn::VpnSystem& system, const RootSetup& paths, const std::string& input);

}  // namespace korvallin::vpn_root
