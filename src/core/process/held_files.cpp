#include "core/process/held_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace korvallin::process {
namespace {

int lock(int fd, int operation) {
  int rc = 0;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

Result<void> hold_open_file(int fd) {
  if (lock(fd, LOCK_SH) != 0) return std::unexpected(AppError::other(std::strerror(errno)));
  return {};
}

Result<FileHold> FileHold::of(const std::filesystem::path& path) {
  FileHold hold(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (hold.fd_ < 0) return std::unexpected(AppError::other(fmt::format("{}: {}", path.string(), std::strerror(errno))));
  if (auto held = hold_open_file(hold.fd_); !held) {
    return std::unexpected(AppError::other(fmt::format("{}: {}", path.string(), held.error().display())));
  }
  return hold;
}

FileHold::FileHold(FileHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHold::~FileHold() {
  if (fd_ >= 0) ::close(fd_);
}

bool remove_unless_held(const OpenFolder& folder, const std::string& name) {
  const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat opened {};
  struct stat named {};
  // Under the exclusive lock no hold can begin; the name must still be the file locked.
  const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       ::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
                       ::unlinkat(folder.fd(), name.c_str(), 0) == 0;
  ::close(fd);
  return removed;
}

}  // namespace korvallin::process
