// Saving the computer's DNS servers before a tunnel and putting them back after it.
// Both operations are best effort: they never fail and report nothing.
#pragma once

#include <filesystem>

#include "core/vpn/vpn_system.hpp"

namespace korvallin::vpn {

// "vpn_dns_snapshot.json" in `data_dir`, which is created (0700) first.
Result<std::filesystem::path> dns_snapshot_path(const std::filesystem::path& data_dir);

// `resolvectl dns` per link when systemd-resolved answers, else resolv.conf's nameservers.
// With nothing to record, an earlier snapshot stays.
void snapshot_dns(VpnSystem& system, const std::filesystem::path& data_dir);

// The root program's "dns-restore" with the snapshot (or "[]") on standard input: plain, then
// through pkexec when a snapshot exists. The snapshot is then deleted: it is used once.
void restore_dns(VpnSystem& system, const std::filesystem::path& data_dir);

}  // namespace korvallin::vpn
