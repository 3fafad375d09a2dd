#include "core/secure/private_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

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

}  // namespace

Result<void> create_private_directories(const fs::path& dir) {
  if (const std::error_code err = make_directory_chain(dir)) {
    return std::unexpected(AppError::other(err.message()));
  }
  return {};
}

}  // namespace korvallin
