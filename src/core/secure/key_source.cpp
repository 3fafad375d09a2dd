#include "core/secure/key_source.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/secure/atomic_file.hpp"
#include "core/secure/damaged_key.hpp"
#include "core/secure/keyring.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin {
namespace {

namespace fs = std::filesystem;

// XDG base directories must be absolute; anything else is ignored, as the standard says.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> home_from_password_database() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

// What the key file holds: nothing (no file), a key, or something that is no key.
struct StoredKey {
  std::optional<DataKey> key;
  bool damaged = false;
};

Result<StoredKey> read_key_file(const fs::path& key_file) {
  auto content = read_file(key_file);
  if (!content) return std::unexpected(AppError::other("read data key: " + content.error().display()));
  if (!*content) return StoredKey{};
  std::optional<DataKey> key = DataKey::from_bytes(**content);
  wipe_secret(**content);
  const bool damaged = !key.has_value();
  return StoredKey{std::move(key), damaged};
}

Result<DataKey> create_key_file(const fs::path& key_file, DataKey key) {
  if (auto dir = create_private_directories(key_file.parent_path()); !dir) {
    return std::unexpected(AppError::other("create data key directory: " + dir.error().display()));
  }
  auto created = create_file_atomically(key_file, key.raw());
  if (!created) return std::unexpected(AppError::other("write data key: " + created.error().display()));
  if (*created) return key;
  // Another process made the file first; its key is the one everybody uses.
  auto existing = read_key_file(key_file);
  if (!existing) return std::unexpected(existing.error());
  if (!existing->key) return std::unexpected(AppError::other("data key file vanished or damaged: " + key_file.string()));
  return std::move(*existing->key);
}

}  // namespace

Result<fs::path> default_key_file() {
  std::optional<fs::path> config = absolute_env("XDG_CONFIG_HOME");
  if (!config) {
    std::optional<fs::path> home = absolute_env("HOME");
    if (!home) home = home_from_password_database();
    if (!home) return std::unexpected(AppError::other("no home directory for the data key"));
    config = *home / ".config";
  }
  return *config / "com.korvallin.app" / "data-protection.key";
}

Result<DataKey> obtain_data_key(const fs::path& key_file, const fs::path& sealed_dir) {
  KeyringLookup keyring = lookup_keyring_key();
  if (keyring.key) return std::move(*keyring.key);
  auto from_file = read_key_file(key_file);
  if (!from_file) return std::unexpected(from_file.error());
  if (from_file->key) return std::move(*from_file->key);
  // What the damaged key sealed cannot be opened again; a new key at least lets the user sign in.
  if (from_file->damaged) {
    if (auto moved = move_damaged_key_aside(key_file, sealed_dir); !moved) return std::unexpected(moved.error());
  }
  auto fresh = DataKey::generate();
  if (!fresh) return std::unexpected(fresh.error());
  if (keyring.answered && store_keyring_key(*fresh)) return std::move(*fresh);
  return create_key_file(key_file, std::move(*fresh));
}

}  // namespace korvallin
