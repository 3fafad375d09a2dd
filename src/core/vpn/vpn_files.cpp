#include "core/vpn/vpn_files.hpp"

#include "core/secure/atomic_file.hpp"
#include "core/secure/private_dir.hpp"
#include "core/vpn/vpn_names.hpp"

namespace korvallin::vpn {

Result<std::filesystem::path> wg_config_path(const std::filesystem::path& data_dir) {
  if (auto made = create_private_directories(data_dir); !made) return std::unexpected(made.error());
  return data_dir / (std::string(kVpnTunnelName) + ".conf");
}

Result<void> save_wg_config(const std::filesystem::path& data_dir, std::string_view text) {
  auto path = wg_config_path(data_dir);
  if (!path) return std::unexpected(path.error());
  return write_file_atomically(*path, text);
}

}  // namespace korvallin::vpn
