// The tunnel configuration: built from the server's session answer, and read back strictly by
// the root program before wg-quick sees it (wg-quick runs some of its keys as root commands).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvallin::vpn {

struct WgConfig {
  std::string private_key{};
  std::string address{};
  std::string dns{};  // comma-separated IPv4 addresses; empty: no resolver is set
  std::string public_key{};
  std::string endpoint{};
  std::string allowed_ips{};  // IPv4 ranges joined by ", "
  std::int64_t keepalive = 25;

  bool operator==(const WgConfig&) const = default;
};

// The file form, every line ended by a line feed. Without `dns` the DNS line is left out:
// the root program sets the resolver itself, so wg-quick never calls resolvconf.
std::string render_wg_config(const WgConfig& config, bool with_dns = true);

// Fails with Other "vpn session missing address|server key|endpoint" for a missing or non-string
// required key, and "vpn session invalid {key}" for a value of the wrong form (a
// "persistent_keepalive" outside 0-65535 included).
Result<std::string> build_wg_config(std::string_view private_key, const Json& session);

// Exactly the text build_wg_config makes, with every value checked again; anything else fails
// with Other "vpn config invalid {what}".
Result<WgConfig> parse_wg_config(std::string_view text);

// The addresses of a checked DNS line, in order.
std::vector<std::string> dns_servers(std::string_view dns);

// The unchecked "allowed_ips" cleaned: IPv6 and empty pieces dropped, "0.0.0.0/0" when none is left.
std::string clean_allowed_ips(std::string_view text);

}  // namespace korvallin::vpn
