// The root program's DNS snapshot reader: a snapshot it reads holds only what it may act on (a plain
// alias, an index from 0, at most 16 IPv4 servers each), and written again it reads back the same and
// writes the same text.
#include <algorithm>

#include "core/vpn/address_text.hpp"
#include "core/vpn/dns_entries.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvallin::vpn;
  using korvallin::fuzz::require;
  const auto read = parse_dns_snapshot(korvallin::fuzz::as_text(data, size));
  if (!read) return 0;
  for (const auto& entry : *read) {
    require(!entry.alias.empty() && entry.alias.size() <= 64 &&
                std::ranges::none_of(entry.alias, [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
            "a plain alias");
    require(entry.index >= 0, "an index from 0");
    require(entry.servers.size() <= 16 && std::ranges::all_of(entry.servers, [](const auto& s) { return is_ipv4_address(s); }),
            "IPv4 servers only, 16 at most");
  }
  const auto written = dns_snapshot_json(*read);
  const auto again = parse_dns_snapshot(written);
  require(again.has_value() && *again == *read, "what was read reads back the same when written");
  require(dns_snapshot_json(*again) == written, "and writes the same text");
  return 0;
}
