#include "core/updates/installer_start.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/process/held_files.hpp"
#include "core/process/spawn_detached.hpp"
#include "core/updates/installer_version.hpp"

namespace korvallin::updates {
namespace {

namespace fs = std::filesystem;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

AppError outside() { return AppError::other("the installer is not in the updates folder"); }

// The folder the file sits in, links resolved, is the updates folder itself.
bool in_updates_folder(const fs::path& file, const fs::path& updates_folder) {
  std::error_code ec;
  const fs::path folder = fs::canonical(updates_folder, ec);
  if (ec) return false;
  const fs::path parent = fs::canonical(fs::absolute(file, ec).parent_path(), ec);
  return !ec && parent == folder;
}

}  // namespace

Result<void> start_installer(std::string_view path, const fs::path& updates_folder, const PublicKey& key,
                             const VersionRule& versions) {
  if (path.empty()) return std::unexpected(AppError::other("update path is empty"));
  const fs::path file(path);
  if (!file.has_filename() || !in_updates_folder(file, updates_folder)) return std::unexpected(outside());

  // A folder that is itself a link is refused, as downloads refuse it (and no link is opened below).
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(updates_folder, ec))) {
    return std::unexpected(AppError::other("the updates folder is a link, not a folder"));
  }
  const Descriptor folder(::open(updates_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (folder.get() < 0) return std::unexpected(outside());
  // The name is opened in the folder already checked, and a link in its place is refused.
  const Descriptor installer(
      ::openat(folder.get(), file.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (installer.get() < 0) {
    if (errno == ELOOP) return std::unexpected(AppError::other("the installer is a link, not a file"));
    return std::unexpected(AppError::other(fmt::format("cannot open the installer {}: {}", path, std::strerror(errno))));
  }
  auto verified = verify_installer_version(installer.get(), key);
  if (!verified) return std::unexpected(verified.error());
  if (auto allowed = require_installable(*verified, versions.offered, versions.running); !allowed) return allowed;
  // Held while it runs, so no sweep removes the file of a running installer.
  if (auto held = process::hold_open_file(installer.get()); !held) return held;
  return spawn_detached(installer.get(), {file.filename().string()});
}

}  // namespace korvallin::updates
