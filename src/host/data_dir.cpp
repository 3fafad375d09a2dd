#include "host/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace korvallin::host {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path p(value);
  if (!p.is_absolute()) return std::nullopt;  // relative XDG values are invalid and ignored
  return p;
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir == '/') {
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> resolve_data_dir() {
  if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / kAppIdentifier;
  if (auto home = home_dir()) return *home / ".local" / "share" / kAppIdentifier;
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return *runtime / "korvallin";
  return std::unexpected(AppError::other("no private per-user data directory: neither HOME nor XDG_RUNTIME_DIR is usable"));
}

Result<std::filesystem::path> resolve_updates_dir() {
  if (auto cache_home = absolute_env("XDG_CACHE_HOME")) return *cache_home / kAppIdentifier / "updates";
  if (auto home = home_dir()) return *home / ".cache" / kAppIdentifier / "updates";
  return std::unexpected(AppError::other("no per-user cache folder: neither XDG_CACHE_HOME nor HOME is usable"));
}

}  // namespace korvallin::host
