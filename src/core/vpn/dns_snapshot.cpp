#include "core/vpn/dns_snapshot.hpp"

#include <unistd.h>

#include "core/secure/atomic_file.hpp"
#include "core/secure/private_dir.hpp"
#include "core/vpn/dns_entries.hpp"
#include "core/vpn/text_fields.hpp"
#include "core/vpn/tunnel_control.hpp"

namespace korvallin::vpn {
namespace {

using namespace std::chrono_literals;

std::vector<DnsEntry> current_dns(VpnSystem& system) {
  if (const auto resolvectl = find_program(system, "resolvectl")) {
    auto exit = system.run({.program = *resolvectl, .args = {"dns"}, .mode = OutputMode::capture, .time_limit = 10s});
    // A failing resolvectl means systemd-resolved does not run: resolv.conf is then the truth.
    if (exit && !exit->timed_out && exit->code == 0) return parse_resolvectl_dns(exit->output);
  }
  const auto servers = resolv_conf_nameservers(system.read_text("/etc/resolv.conf").value_or(""));
  if (servers.empty()) return {};
  return {DnsEntry{.alias = kResolvConfAlias, .index = kResolvConfIndex, .servers = servers}};
}

}  // namespace

Result<std::filesystem::path> dns_snapshot_path(const std::filesystem::path& data_dir) {
  if (auto made = create_private_directories(data_dir); !made) return std::unexpected(made.error());
  return data_dir / "vpn_dns_snapshot.json";
}

void snapshot_dns(VpnSystem& system, const std::filesystem::path& data_dir) {
  const auto path = dns_snapshot_path(data_dir);
  if (!path) return;
  const auto entries = current_dns(system);
  if (entries.empty()) return;
  (void)write_file_atomically(*path, dns_snapshot_json(entries));
}

void restore_dns(VpnSystem& system, const std::filesystem::path& data_dir) {
  const auto path = dns_snapshot_path(data_dir);
  if (!path) return;
  auto content = read_file(*path);
  const std::string text = content && *content ? std::string(trim_whitespace(**content)) : std::string();
  const bool present = !text.empty() && text != "null";
  const std::string input = present ? text : "[]";
  const std::filesystem::path root = vpn_root_program();
  // Without root rights this run changes nothing; with them it does the whole restore.
  (void)run_hidden(system, root, {"dns-restore"}, input);
  if (present) (void)run_elevated_step(system, root, {"dns-restore"}, input);
  ::unlink(path->c_str());
}

}  // namespace korvallin::vpn
