#include "core/updates/installer_files.hpp"

#include <cctype>
#include <system_error>

#include <fmt/format.h>

namespace korvallin::updates {
namespace fs = std::filesystem;

std::string clean_version_for_file_name(std::string_view version) {
  std::string out;
  for (std::size_t i = 0; i < version.size();) {
    const auto byte = static_cast<unsigned char>(version[i]);
    const bool kept = (byte < 0x80) && (std::isalnum(byte) != 0 || byte == '.' || byte == '_' || byte == '-');
    out.push_back(kept ? static_cast<char>(byte) : '_');
    ++i;
    // The continuation bytes of a UTF-8 character belong to the "_" already written.
    if (byte >= 0xc0) {
      while (i < version.size() && (static_cast<unsigned char>(version[i]) & 0xc0) == 0x80) ++i;
    }
  }
  return out;
}

std::string installer_file_name(const std::optional<std::string>& package_version) {
  const bool given = package_version && !package_version->empty();
  return fmt::format("korvallin-update-{}.run",
                     given ? clean_version_for_file_name(*package_version) : std::string(kFallbackFileVersion));
}

Result<void> prepare_updates_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return std::unexpected(AppError::other(fmt::format("{}: {}", folder.string(), ec.message())));
  return {};
}

void sweep_stale_packages(const fs::path& target) {
  std::error_code ec;
  fs::directory_iterator it(target.parent_path(), ec);
  if (ec) return;
  const std::string own = target.filename().string();
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    const bool stale = name.ends_with(".apk") && name != own &&
                       (name.starts_with("korvallin-update") || name == "korvallin.apk" || name == "install-ready.apk");
    if (stale) fs::remove(entry.path(), ec);
  }
}

std::string resolve_download_url(std::string_view base_url, std::string_view url) {
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return fmt::format("{}{}{}", base_url, url.starts_with('/') ? "" : "/", url);
}

}  // namespace korvallin::updates
