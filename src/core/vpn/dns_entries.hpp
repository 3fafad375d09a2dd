// The DNS servers of the computer's regular interfaces: read from resolvectl or resolv.conf,
// kept as the snapshot's JSON and read back (strictly) by the root program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvallin::vpn {

// The alias and index that stand for /etc/resolv.conf when systemd-resolved does not run.
inline constexpr const char* kResolvConfAlias = "resolv.conf";
inline constexpr int kResolvConfIndex = 0;

struct DnsEntry {
  std::string alias{};
  int index = 0;
  std::vector<std::string> servers{};  // IPv4 addresses

  bool operator==(const DnsEntry&) const = default;
};

// Loopback, WireGuard and tunnel links are not regular (the tunnel's own resolver lives there).
bool is_regular_link(std::string_view alias);
// "Link 2 (eth0): 10.0.0.1 fe80::1" lines of `resolvectl dns`: regular links with at least one
// IPv4 server, other addresses dropped. Lines of other forms are skipped.
std::vector<DnsEntry> parse_resolvectl_dns(std::string_view output);
// IPv4 "nameserver" lines, in order.
std::vector<std::string> resolv_conf_nameservers(std::string_view text);
// `text` with its nameserver lines replaced by `servers` (placed where the first one was).
std::string with_nameservers(std::string_view text, const std::vector<std::string>& servers);

// [{"InterfaceAlias":…,"InterfaceIndex":…,"ServerAddresses":[…]}, …], compact.
std::string dns_snapshot_json(const std::vector<DnsEntry>& entries);
// An array of such objects or one object; nullopt for anything else, including an alias with
// control characters, a negative index or a server that is not an IPv4 address.
std::optional<std::vector<DnsEntry>> parse_dns_snapshot(std::string_view text);

}  // namespace korvallin::vpn
