// Finding or creating the per-user data key: the desktop keyring first, else a 0600 key file.
#pragma once

#include <filesystem>

#include "core/secure/data_key.hpp"

namespace korvallin {

// "$XDG_CONFIG_HOME/com.korvallin.app/data-protection.key", else under "~/.config".
Result<std::filesystem::path> default_key_file();

// The key in the keyring when one answers and holds it; else the key in `key_file` when that
// exists (a key made while no keyring answered keeps opening what it sealed); else a new key,
// added to the keyring when one answers, otherwise written to `key_file` (0600, its directory
// 0700). A key file of the wrong size is moved aside with the sealed files below `sealed_dir`
// (see move_damaged_key_aside) and replaced by a new key.
Result<DataKey> obtain_data_key(const std::filesystem::path& key_file, const std::filesystem::path& sealed_dir = {});

}  // namespace korvallin
