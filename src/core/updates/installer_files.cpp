#include "core/updates/installer_files.hpp"

#include <cctype>
#include <system_error>

#include <fmt/format.h>

#include "core/process/part_files.hpp"
#include "core/updates/installer_version.hpp"

namespace korvallin::updates {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallerPrefix = "korvallin-update-";
constexpr std::string_view kInstallerSuffix = ".run";

bool stale_package(std::string_view name) {
  return name.ends_with(".apk") &&
         (name.starts_with("korvallin-update") || name == "korvallin.apk" || name == "install-ready.apk");
}

bool installer(std::string_view name) {
  return name.size() > kInstallerPrefix.size() + kInstallerSuffix.size() && name.starts_with(kInstallerPrefix) &&
         name.ends_with(kInstallerSuffix);
}

}  // namespace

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
  return fmt::format("{}{}{}", kInstallerPrefix,
                     given ? clean_version_for_file_name(*package_version) : std::string(kFallbackFileVersion),
                     kInstallerSuffix);
}

Result<void> prepare_updates_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return std::unexpected(AppError::other(fmt::format("{}: {}", folder.string(), ec.message())));
  return {};
}

void sweep_updates_folder(const fs::path& folder, const InstallerInUse& in_use) {
  process::remove_dead_parts(folder, "." + std::string(kInstallerPrefix));
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec)) continue;
    if (stale_package(name) || (installer(name) && !in_use(name))) fs::remove(it->path(), entry_ec);
  }
}

void sweep_updates_folder_at_start(const fs::path& folder, std::string_view running) {
  sweep_updates_folder(folder, [running](std::string_view name) {
    name.remove_prefix(kInstallerPrefix.size());
    name.remove_suffix(kInstallerSuffix.size());
    return compare_versions(name, running).value_or(0) > 0;
  });
}

std::string resolve_download_url(std::string_view base_url, std::string_view url) {
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return fmt::format("{}{}{}", base_url, url.starts_with('/') ? "" : "/", url);
}

}  // namespace korvallin::updates
