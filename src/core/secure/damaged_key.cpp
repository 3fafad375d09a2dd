#include "core/secure/damaged_key.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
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

}  // namespace

Result<void> move_damaged_key_aside(const fs::path& key_file, const fs::path& sealed_dir) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path moved_key = key_file;
  moved_key += fmt::format(".damaged-{}", seconds);
  std::error_code ec;
  fs::rename(key_file, moved_key, ec);
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return std::unexpected(AppError::other("move the damaged data key aside: " + ec.message()));

  std::size_t moved = 0;
  const fs::path aside = sealed_dir / fmt::format("{}{}", kDamagedDirPrefix, seconds);
  for (const auto& file : sealed_dir.empty() ? std::vector<fs::path>{} : sealed_files_below(sealed_dir)) {
    const fs::path to = aside / file.lexically_relative(sealed_dir);
    if (!create_private_directories(to.parent_path())) continue;
    fs::rename(file, to, ec);
    if (!ec) ++moved;
  }
  std::fprintf(stderr, "%s was damaged: moved to %s, %zu sealed files moved to %s; a new key is made\n",
               key_file.c_str(), moved_key.c_str(), moved, aside.c_str());
  return {};
}

}  // namespace korvallin
