#include "core/vpn/wg_config.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/vpn/address_text.hpp"
#include "core/vpn/key_text.hpp"
#include "core/vpn/text_fields.hpp"
#include "core/vpn/vpn_names.hpp"

namespace korvallin::vpn {
namespace {

constexpr int kMtu = 1280;
// wg takes a keepalive of 0 (off) to 65535 seconds; anything else would reach it as root.
constexpr std::int64_t kMaxKeepalive = 65535;

bool is_keepalive(std::int64_t seconds) { return seconds >= 0 && seconds <= kMaxKeepalive; }

std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    pieces.push_back(trim_whitespace(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

bool is_wg_key(std::string_view text) {
  auto bytes = decode_key_text(text);
  return bytes && bytes->size() == 32;
}

bool is_dns_list(std::string_view text) {
  if (text.empty()) return true;
  for (std::string_view piece : split_commas(text))
    if (!is_ipv4_address(piece)) return false;
  return true;
}

bool is_range_list(std::string_view text) {
  for (std::string_view piece : split_commas(text))
    if (!is_ipv4_cidr(piece)) return false;
  return true;
}

bool is_address(std::string_view text) { return is_ipv4_address(text) || is_ipv4_cidr(text); }

struct ValueRule {
  const char* key;
  std::string WgConfig::*field;
  bool (*valid)(std::string_view);
};

// The order in which values are checked; every one ends up in a line wg-quick reads as root.
constexpr std::array<ValueRule, 5> kSessionRules{{
    {"address", &WgConfig::address, is_address},
    {"server_public_key", &WgConfig::public_key, is_wg_key},
    {"endpoint", &WgConfig::endpoint, is_endpoint},
    {"dns", &WgConfig::dns, is_dns_list},
    {"allowed_ips", &WgConfig::allowed_ips, is_range_list},
}};

const std::string* string_member(const Json& session, const char* key) {
  if (!session.is_object()) return nullptr;
  auto it = session.find(key);
  if (it == session.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::int64_t keepalive_of(const Json& session) {
  if (!session.is_object()) return 25;
  auto it = session.find("persistent_keepalive");
  if (it == session.end()) return 25;
  // Integers above the signed 64-bit range count as missing.
  if (it->is_number_unsigned())
    return it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? it->get<std::int64_t>() : 25;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 25;
}

AppError config_error(std::string_view what) { return AppError::other(fmt::format("vpn config invalid {}", what)); }

std::optional<std::int64_t> parse_int64(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> dns_servers(std::string_view dns) {
  std::vector<std::string> servers;
  for (std::string_view piece : split_commas(dns))
    if (!piece.empty()) servers.emplace_back(piece);
  return servers;
}

std::string clean_allowed_ips(std::string_view text) {
  std::string cleaned;
  for (std::string_view piece : split_commas(text)) {
    if (piece.empty() || piece.find(':') != std::string_view::npos) continue;
    if (!cleaned.empty()) cleaned += ", ";
    cleaned += piece;
  }
  return cleaned.empty() ? "0.0.0.0/0" : cleaned;
}

std::string render_wg_config(const WgConfig& c, bool with_dns) {
  std::string text = fmt::format("[Interface]\nPrivateKey = {}\nAddress = {}\n", c.private_key, c.address);
  if (with_dns) text += fmt::format("DNS = {}\n", c.dns);
  text += fmt::format("MTU = {}\n\n[Peer]\nPublicKey = {}\nEndpoint = {}\nAllowedIPs = {}\nPersistentKeepalive = {}\n",
                      kMtu, c.public_key, c.endpoint, c.allowed_ips, c.keepalive);
  return text;
}

Result<std::string> build_wg_config(std::string_view private_key, const Json& session) {
  constexpr std::array<std::pair<const char*, const char*>, 3> kRequired{{
      {"address", "vpn session missing address"},
      {"server_public_key", "vpn session missing server key"},
      {"endpoint", "vpn session missing endpoint"},
  }};
  for (const auto& [key, text] : kRequired)
    if (!string_member(session, key)) return std::unexpected(AppError::other(text));

  WgConfig config{.private_key = std::string(private_key), .keepalive = keepalive_of(session)};
  if (!is_keepalive(config.keepalive)) return std::unexpected(AppError::other("vpn session invalid persistent_keepalive"));
  for (const ValueRule& rule : kSessionRules) {
    const std::string* value = string_member(session, rule.key);
    const AppError invalid = AppError::other(fmt::format("vpn session invalid {}", rule.key));
    if (value && has_control_character(*value)) return std::unexpected(invalid);
    if (rule.field == &WgConfig::dns) config.dns = value ? *value : kDefaultVpnDns;
    else if (rule.field == &WgConfig::allowed_ips) config.allowed_ips = clean_allowed_ips(value ? *value : "");
    else config.*rule.field = *value;
    if (!rule.valid(config.*rule.field)) return std::unexpected(invalid);
  }
  return render_wg_config(config);
}

Result<WgConfig> parse_wg_config(std::string_view text) {
  // Line prefixes in file order; a null prefix is a line that must match exactly.
  struct Line {
    const char* text;
    std::string WgConfig::*field;
  };
  static constexpr std::array<Line, 11> kLines{{
      {"[Interface]", nullptr},
      {"PrivateKey = ", &WgConfig::private_key},
      {"Address = ", &WgConfig::address},
      {"DNS = ", &WgConfig::dns},
      {"MTU = 1280", nullptr},
      {"", nullptr},
      {"[Peer]", nullptr},
      {"PublicKey = ", &WgConfig::public_key},
      {"Endpoint = ", &WgConfig::endpoint},
      {"AllowedIPs = ", &WgConfig::allowed_ips},
      {"PersistentKeepalive = ", nullptr},
  }};
  WgConfig config;
  for (const Line& line : kLines) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::unexpected(config_error("line count"));
    std::string_view got = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::string_view prefix = line.text;
    if (!got.starts_with(prefix)) return std::unexpected(config_error(fmt::format("line \"{}\"", prefix)));
    got.remove_prefix(prefix.size());
    if (has_control_character(got)) return std::unexpected(config_error(fmt::format("line \"{}\"", prefix)));
    if (line.field) config.*line.field = std::string(got);
    else if (prefix.starts_with("PersistentKeepalive")) {
      // Only the form the builder writes: plain decimal digits within the range.
      auto keepalive = parse_int64(got);
      if (!keepalive || !is_keepalive(*keepalive) || std::to_string(*keepalive) != got) {
        return std::unexpected(config_error("PersistentKeepalive"));
      }
      config.keepalive = *keepalive;
    } else if (!got.empty()) {
      return std::unexpected(config_error(fmt::format("line \"{}\"", prefix)));
    }
  }
  if (!text.empty()) return std::unexpected(config_error("line count"));
  if (!is_wg_key(config.private_key)) return std::unexpected(config_error("PrivateKey"));
  for (const ValueRule& rule : kSessionRules)
    if (!rule.valid(config.*rule.field)) return std::unexpected(config_error(rule.key));
  return config;
}

}  // namespace korvallin::vpn
