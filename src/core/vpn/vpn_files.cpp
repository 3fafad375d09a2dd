#include "core/vpn/vpn_files.hpp"

#include <system_error>

#include "core/secure/private_dir.hpp"
#include "core/vpn/vpn_names.hpp"

namespace korvallin::vpn {

Result<void> remove_stale_wg_config(const std::filesystem::path& data_dir) {
  if (auto made = create_private_directories(data_dir); !made) return std::unexpected(made.error());
  std::error_code ec;
  std::filesystem::remove(data_dir / (std::string(kVpnTunnelName) + ".conf"), ec);
  if (ec) return std::unexpected(AppError::other("vpn: " + ec.message()));
  return {};
}

}  // namespace korvallin::vpn
