#include "shell/saved_files.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#include <fmt/format.h>

#include "core/encoding/utf8.hpp"

namespace korvallin::shell {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNumbered = 10'000;

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.remove_suffix(1);
  return text;
}

// The extension with its dot when it is a short plain one, so a cut keeps what the file is.
std::size_t extension_start(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 9) return name.size();
  for (char c : name.substr(dot + 1))
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return name.size();
  return dot;
}

std::string numbered(std::string_view name, int n) {
  const auto ext = extension_start(name);
  return fmt::format("{} ({}){}", name.substr(0, ext), n, name.substr(ext));
}

}  // namespace

std::optional<fs::path> downloads_folder() {
  const char* xdg = std::getenv("XDG_DOWNLOAD_DIR");
  const char* home = std::getenv("HOME");
  fs::path folder;
  if (xdg != nullptr && xdg[0] == '/') folder = xdg;
  else if (home != nullptr && home[0] == '/') folder = fs::path(home) / "Downloads";
  else return std::nullopt;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::nullopt;
  return folder;
}

std::string saved_file_name(std::string_view suggested) {
  std::string clean;
  clean.reserve(suggested.size());
  for (char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    clean.push_back(byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' ? '_' : c);
  }
  std::string_view name = clean;
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
  name = trim_end(name);
  if (name.size() > kMaxSavedNameBytes) {
    const auto ext = extension_start(name);
    const auto tail = name.substr(ext);
    const auto stem = trim_end(encoding::utf8_prefix(name.substr(0, ext), kMaxSavedNameBytes - tail.size()));
    return stem.empty() ? fmt::format("download{}", tail) : fmt::format("{}{}", stem, tail);
  }
  return name.empty() ? std::string("download") : std::string(name);
}

Result<fs::path> move_without_replacing(const fs::path& from, const fs::path& folder, std::string_view name) {
  const std::string base = saved_file_name(name);
  for (int n = 0; n <= kMaxNumbered; ++n) {
    const fs::path to = folder / (n == 0 ? base : numbered(base, n));
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
    if (errno == EEXIST) continue;
    // A file system without the no-replace move: a hard link fails the same way on a taken name.
    if (errno != EINVAL && errno != ENOSYS) break;
    if (::link(from.c_str(), to.c_str()) == 0) {
      std::error_code ec;
      fs::remove(from, ec);
      return to;
    }
    if (errno != EEXIST) break;
  }
  return std::unexpected(AppError::other(fmt::format("saving {} failed: {}", base, std::strerror(errno))));
}

}  // namespace korvallin::shell
