// The VPN status record, its file "vpn_status.json" and its JSON forms.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::vpn {

struct VpnStatus {
  bool connected = false;
  bool connecting = false;
  std::optional<std::string> region{};
  std::optional<std::string> city{};
  std::optional<std::string> server{};
  std::optional<std::string> address{};
  std::optional<std::string> error{};

  bool operator==(const VpnStatus&) const = default;
};

// Members in field order; absent texts left out (never null). dump() is the answer form.
Json vpn_status_to_json(const VpnStatus& status);
// Pretty-printed, two-space indent, no line feed at the end.
std::string vpn_status_file_text(const VpnStatus& status);
// Both flags required as booleans; texts absent, null or strings; a member given twice, text
// that is not UTF-8 JSON, or anything else wrong gives nullopt. Other members are ignored.
std::optional<VpnStatus> parse_vpn_status(std::string_view text);

// The file in `data_dir`, which is created (0700) first.
Result<std::filesystem::path> vpn_status_path(const std::filesystem::path& data_dir);
// Never fails: anything unusable reads as the default record. Writes nothing.
VpnStatus load_vpn_status(const std::filesystem::path& data_dir);
// Replaces the file atomically (0600), so a reader never sees half a record.
Result<void> save_vpn_status(const std::filesystem::path& data_dir, const VpnStatus& status);

}  // namespace korvallin::vpn
