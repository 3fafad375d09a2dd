// The tunnel's operations over WireGuard's tools and our root program: finding the programs,
// running them plainly or through pkexec, yes/no queries and the one removal sequence.
// Every operation blocks the calling thread for its child processes and waits.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vpn/vpn_system.hpp"

namespace korvallin::vpn {

// The installed root program (fixed at build time).
std::filesystem::path vpn_root_program();

// wg-quick: WireGuard's tools are installed.
std::optional<std::filesystem::path> find_wireguard_exe(VpnSystem& system);

// Runs the program as we are, output discarded: its exit code, or the start-failure text.
TextResult<int> run_hidden(VpnSystem& system, const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::string& input = {});

// Through pkexec, which asks for administrator consent, killed after 45 s. 0 = done, 1 = not
// started (consent declined or refused), else the program's own code; 124, a time-out, is the
// error "Запрос прав администратора не подтвердили за 45 сек. VPN отменён — …" (run_elevated, for
// installing and uninstalling) or "Запрос прав администратора не подтвердили за 45 сек."
// (run_elevated_step, the other steps).
TextResult<int> run_elevated(VpnSystem& system, const std::filesystem::path& program,
                             const std::vector<std::string>& args, const std::string& input = {});
TextResult<int> run_elevated_step(VpnSystem& system, const std::filesystem::path& program,
                                  const std::vector<std::string>& args, const std::string& input = {});

bool tunnel_service_exists(VpnSystem& system);
bool tunnel_service_running(VpnSystem& system);
bool tunnel_adapter_up(VpnSystem& system);
// With wg installed, the root program's "handshakes" (plain, then through pkexec); without it,
// running and adapter up.
bool tunnel_has_handshake(VpnSystem& system);
// True when a line of `wg show … latest-handshakes` has a second field that is an unsigned
// decimal (leading "+" allowed) within 64 bits and greater than 0.
bool has_handshake(std::string_view wg_output);
// One echo request, 2 s reply time, killed after 1500 ms.
bool ping_host(VpnSystem& system, std::string_view target);

void force_delete_tunnel_service(VpnSystem& system);
// Plain, then elevated only while the tunnel interface exists.
void clear_tunnel_routes(VpnSystem& system);
// The one removal sequence; never fails, always runs to its end.
void uninstall_tunnel_service(VpnSystem& system, const std::optional<std::filesystem::path>& wireguard);

}  // namespace korvallin::vpn
