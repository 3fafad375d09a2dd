#include "core/updates/installer_files.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/process/held_files.hpp"
#include "core/process/open_folder.hpp"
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

// The installer each folder's last download here put in place, held until the next one.
class HeldInstallers {
 public:
  void hold(const fs::path& target, process::FileHold hold) {
    std::lock_guard lock(mu_);
    held_.insert_or_assign(target.parent_path().string(), Held{target.filename().string(), std::move(hold)});
  }
  void release(const fs::path& target) {
    std::lock_guard lock(mu_);
    const auto it = held_.find(target.parent_path().string());
    if (it != held_.end() && it->second.name == target.filename().string()) held_.erase(it);
  }

 private:
  struct Held {
    std::string name;
    process::FileHold hold;
  };
  std::mutex mu_;
  std::map<std::string, Held> held_;  // by folder; guarded by mu_
};

HeldInstallers& held_installers() {
  static HeldInstallers held;
  return held;
}

AppError folder_error(const fs::path& folder, std::string_view text) {
  return AppError::other(fmt::format("{}: {}", folder.string(), text));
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
  if (fs::is_symlink(fs::symlink_status(folder, ec))) {
    return std::unexpected(AppError::other(
        fmt::format("Папка обновлений {} — символическая ссылка, а не папка: загрузка отменена.", folder.string())));
  }
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(folder_error(folder, ec.message()));
  // Opened without following a link, so the mode set is the folder's own.
  auto opened = process::OpenFolder::open(folder, /*follow_link=*/false);
  if (!opened) return std::unexpected(opened.error());
  if (::fchmod(opened->fd(), S_IRWXU) != 0) return std::unexpected(folder_error(folder, std::strerror(errno)));
  return {};
}

void sweep_updates_folder(const fs::path& folder, const InstallerInUse& in_use) {
  const auto opened = process::OpenFolder::open(folder, /*follow_link=*/false);
  if (!opened) return;
  process::remove_dead_parts(*opened, "." + std::string(kInstallerPrefix));
  for (const std::string& name : opened->names()) {
    if (stale_package(name) || (installer(name) && !in_use(name))) process::remove_unless_held(*opened, name);
  }
}

void sweep_updates_folder_at_start(const fs::path& folder, std::string_view running) {
  sweep_updates_folder(folder, [running](std::string_view name) {
    name.remove_prefix(kInstallerPrefix.size());
    name.remove_suffix(kInstallerSuffix.size());
    return compare_versions(name, running).value_or(0) > 0;
  });
}

Result<void> put_installer_in_place(const fs::path& part, const fs::path& target) {
  auto hold = process::FileHold::of(part);
  if (!hold) return std::unexpected(hold.error());
  if (::fchmod(hold->fd(), S_IRWXU) != 0) return std::unexpected(folder_error(target, std::strerror(errno)));
  if (std::rename(part.c_str(), target.c_str()) != 0) return std::unexpected(folder_error(target, std::strerror(errno)));
  held_installers().hold(target, std::move(*hold));
  const std::string kept = target.filename().string();
  sweep_updates_folder(target.parent_path(), [&kept](std::string_view name) { return name == kept; });
  return {};
}

void clear_installer_target(const fs::path& target) {
  held_installers().release(target);
  if (const auto folder = process::OpenFolder::open(target.parent_path(), /*follow_link=*/false)) {
    process::remove_unless_held(*folder, target.filename().string());
  }
}

std::string resolve_download_url(std::string_view base_url, std::string_view url) {
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return fmt::format("{}{}{}", base_url, url.starts_with('/') ? "" : "/", url);
}

}  // namespace korvallin::updates
