#include "core/vpn/vpn_status.hpp"

#include <array>
#include <set>
#include <vector>

#include "core/secure/atomic_file.hpp"
#include "core/json/bounded_json.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin::vpn {
namespace {

using Text = std::optional<std::string> VpnStatus::*;

constexpr std::array<std::pair<const char*, Text>, 5> kTexts{{
    {"region", &VpnStatus::region},
    {"city", &VpnStatus::city},
    {"server", &VpnStatus::server},
    {"address", &VpnStatus::address},
    {"error", &VpnStatus::error},
}};

// Builds the value like nlohmann's own parser, but refuses a key given twice in any object.
class NoDuplicateKeys : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
  explicit NoDuplicateKeys(nlohmann::json& result) : Base(result, false) {}

  bool start_object(std::size_t size) {
    keys_.emplace_back();
    return Base::start_object(size);
  }
  bool end_object() {
    keys_.pop_back();
    return Base::end_object();
  }
  bool key(string_t& name) { return keys_.back().insert(name).second && Base::key(name); }

 private:
  std::vector<std::set<std::string>> keys_;
};

}  // namespace

Json vpn_status_to_json(const VpnStatus& status) {
  Json json = Json::object();
  json["connected"] = status.connected;
  json["connecting"] = status.connecting;
  for (const auto& [name, field] : kTexts)
    if (status.*field) json[name] = *(status.*field);
  return json;
}

std::string vpn_status_file_text(const VpnStatus& status) {
  return vpn_status_to_json(status).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<VpnStatus> parse_vpn_status(std::string_view text) {
  if (holds_raw_nul(text)) return std::nullopt;
  nlohmann::json value;
  NoDuplicateKeys reader(value);
  // Strict (nothing after the value), no comments; invalid UTF-8 is refused by the reader itself.
  if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true, false) ||
      reader.is_errored() || !value.is_object())
    return std::nullopt;
  const auto flag = [&](const char* name) -> std::optional<bool> {
    auto it = value.find(name);
    if (it == value.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  const auto connected = flag("connected");
  const auto connecting = flag("connecting");
  if (!connected || !connecting) return std::nullopt;
  VpnStatus status{.connected = *connected, .connecting = *connecting};
  for (const auto& [name, field] : kTexts) {
    auto it = value.find(name);
    if (it == value.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    status.*field = it->get<std::string>();
  }
  return status;
}

Result<std::filesystem::path> vpn_status_path(const std::filesystem::path& data_dir) {
  if (auto made = create_private_directories(data_dir); !made) return std::unexpected(made.error());
  return data_dir / "vpn_status.json";
}

VpnStatus load_vpn_status(const std::filesystem::path& data_dir) {
  auto path = vpn_status_path(data_dir);
  if (!path) return {};
  auto content = read_file(*path);
  if (!content || !*content) return {};
  return parse_vpn_status(**content).value_or(VpnStatus{});
}

Result<void> save_vpn_status(const std::filesystem::path& data_dir, const VpnStatus& status) {
  auto path = vpn_status_path(data_dir);
  if (!path) return std::unexpected(path.error());
  return write_file_atomically(*path, vpn_status_file_text(status));
}

}  // namespace korvallin::vpn
