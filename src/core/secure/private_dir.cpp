#include "core/secure/private_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace korvallin {
namespace {

namespace fs = std::filesystem;

std::error_code make_one_directory(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  const std::error_code err(errno, std::system_category());
  std::error_code ignored;
  if (err == std::errc::file_exists && fs::is_directory(dir, ignored)) return {};
  return err;
}

std::error_code make_directory_chain(const fs::path& dir) {
  const std::error_code err = make_one_directory(dir);
  const fs::path parent = dir.parent_path();
  if (err != std::errc::no_such_file_or_directory || parent.empty() || parent == dir) return err;
  if (const std::error_code parent_err = make_directory_chain(parent)) return parent_err;
  return make_one_directory(dir);
}

// The directory itself, not its parents: another user's directory is refused, and one that
// others may enter is closed to them.
Result<void> make_owner_only(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(AppError::other(std::error_code(errno, std::system_category()).message()));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(AppError::other(fmt::format("{} is not a directory", dir.string())));
  if (st.st_uid != ::geteuid()) {
    return std::unexpected(AppError::other(fmt::format("{} belongs to another user", dir.string())));
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected(AppError::other(
        fmt::format("cannot close {} to other users: {}", dir.string(), std::error_code(errno, std::system_category()).message())));
  }
  return {};
}

}  // namespace

Result<void> create_private_directories(const fs::path& dir) {
  if (const std::error_code err = make_directory_chain(dir)) {
    return std::unexpected(AppError::other(err.message()));
  }
  return make_owner_only(dir);
}

Result<void> create_private_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(AppError::other(std::error_code(errno, std::system_category()).message()));
  const int changed = ::fchmod(fd, 0600);
  const int err = errno;
  ::close(fd);
  if (changed != 0) return std::unexpected(AppError::other(std::error_code(err, std::system_category()).message()));
  return {};
}

}  // namespace korvallin
