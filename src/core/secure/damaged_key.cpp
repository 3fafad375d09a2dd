#include "core/secure/damaged_key.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/secure/data_protector.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDamagedDirPrefix = "damaged-key-";

bool starts_sealed(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  return DataProtector::is_sealed(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

// Regular files below `dir` that hold sealed data; media files and earlier set-aside folders are
// not looked at.
std::vector<fs::path> sealed_files_below(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec) && (name == "media_cache" || name.starts_with(kDamagedDirPrefix))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && starts_sealed(it->path())) found.push_back(it->path());
  }
  return found;
}

// 0, or the errno of a rename that would not replace an existing `to`.
int rename_without_replacing(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

}  // namespace

Result<void> move_damaged_key_aside(const fs::path& key_file, const fs::path& sealed_dir) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A second rescue within the same second takes the next free name, never the first one's.
  std::string stamp;
  fs::path moved_key;
  int error = EEXIST;
  for (int n = 0; error == EEXIST; ++n) {
    stamp = n == 0 ? fmt::format("{}", seconds) : fmt::format("{}-{}", seconds, n);
    moved_key = key_file;
    moved_key += ".damaged-" + stamp;
    error = rename_without_replacing(key_file, moved_key);
  }
  if (error == ENOENT) return {};
  if (error != 0) {
    return std::unexpected(AppError::other(fmt::format("move the damaged data key aside: {}", std::strerror(error))));
  }

  std::size_t moved = 0;
  const fs::path aside = sealed_dir / fmt::format("{}{}", kDamagedDirPrefix, stamp);
  for (const auto& file : sealed_dir.empty() ? std::vector<fs::path>{} : sealed_files_below(sealed_dir)) {
    const fs::path to = aside / file.lexically_relative(sealed_dir);
    if (!create_private_directories(to.parent_path())) continue;
    if (rename_without_replacing(file, to) == 0) ++moved;
  }
  std::fprintf(stderr, "%s was damaged: moved to %s, %zu sealed files moved to %s; a new key is made\n",
               key_file.c_str(), moved_key.c_str(), moved, aside.c_str());
  return {};
}

}  // namespace korvallin
