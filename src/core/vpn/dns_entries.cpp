#include "core/vpn/dns_entries.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "core/vpn/address_text.hpp"
#include "core/json/bounded_json.hpp"
#include "core/vpn/text_fields.hpp"
#include "error.hpp"

namespace korvallin::vpn {
namespace {

constexpr std::size_t kMaxAliasLength = 64;
constexpr std::size_t kMaxServers = 16;

std::optional<int> parse_index(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || value < 0) return std::nullopt;
  return value;
}

bool is_plain_text(std::string_view text) {
  return !text.empty() && text.size() <= kMaxAliasLength &&
         std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::optional<DnsEntry> parse_link_line(std::string_view line) {
  // Link 2 (eth0): 10.0.0.1 fe80::1
  constexpr std::string_view kLink = "Link ";
  if (!line.starts_with(kLink)) return std::nullopt;
  line.remove_prefix(kLink.size());
  const std::size_t open = line.find(" (");
  const std::size_t close = line.find("):");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const auto index = parse_index(line.substr(0, open));
  const std::string_view alias = line.substr(open + 2, close - open - 2);
  if (!index || !is_plain_text(alias)) return std::nullopt;
  DnsEntry entry{.alias = std::string(alias), .index = *index};
  for (std::string_view word : fields_of(line.substr(close + 2)))
    if (is_ipv4_address(word)) entry.servers.emplace_back(word);
  return entry;
}

std::optional<DnsEntry> entry_from_json(const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  auto alias = item.find("InterfaceAlias");
  auto index = item.find("InterfaceIndex");
  auto servers = item.find("ServerAddresses");
  if (alias == item.end() || !alias->is_string() || !is_plain_text(alias->get_ref<const std::string&>()))
    return std::nullopt;
  if (index == item.end() || !index->is_number_integer() || index->get<std::int64_t>() < 0 ||
      index->get<std::int64_t>() > std::numeric_limits<int>::max())
    return std::nullopt;
  if (servers == item.end() || !servers->is_array() || servers->size() > kMaxServers) return std::nullopt;
  DnsEntry entry{.alias = alias->get<std::string>(), .index = index->get<int>()};
  for (const auto& server : *servers) {
    if (!server.is_string() || !is_ipv4_address(server.get_ref<const std::string&>())) return std::nullopt;
    entry.servers.push_back(server.get<std::string>());
  }
  return entry;
}

}  // namespace

bool is_regular_link(std::string_view alias) {
  std::string lower(alias);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "lo") return false;
  for (const char* pattern : {"loopback", "wintun", "wireguard", "tarnive"})
    if (lower.find(pattern) != std::string::npos) return false;
  return true;
}

std::vector<DnsEntry> parse_resolvectl_dns(std::string_view output) {
  std::vector<DnsEntry> entries;
  for (std::string_view line : lines_of(output)) {
    auto entry = parse_link_line(line);
    if (entry && is_regular_link(entry->alias) && !entry->servers.empty()) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<std::string> resolv_conf_nameservers(std::string_view text) {
  std::vector<std::string> servers;
  for (std::string_view line : lines_of(text)) {
    const auto words = fields_of(line);
    if (words.size() >= 2 && words[0] == "nameserver" && is_ipv4_address(words[1])) servers.emplace_back(words[1]);
  }
  return servers;
}

std::string with_nameservers(std::string_view text, const std::vector<std::string>& servers) {
  std::string result;
  bool placed = false;
  const auto place = [&] {
    for (const auto& server : servers) result += "nameserver " + server + "\n";
    placed = true;
  };
  for (std::string_view line : lines_of(text)) {
    const auto words = fields_of(line);
    if (!words.empty() && words[0] == "nameserver") {
      if (!placed) place();
      continue;
    }
    result.append(line);
    result += '\n';
  }
  if (!placed) place();
  return result;
}

std::string dns_snapshot_json(const std::vector<DnsEntry>& entries) {
  Json array = Json::array();
  for (const auto& entry : entries)
    array.push_back(Json{{"InterfaceAlias", entry.alias}, {"InterfaceIndex", entry.index}, {"ServerAddresses", entry.servers}});
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<DnsEntry>> parse_dns_snapshot(std::string_view text) {
  if (holds_raw_nul(text)) return std::nullopt;
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  std::vector<DnsEntry> entries;
  if (value.is_object()) {
    auto entry = entry_from_json(value);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
    return entries;
  }
  if (!value.is_array()) return std::nullopt;
  for (const auto& item : value) {
    auto entry = entry_from_json(item);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace korvallin::vpn
