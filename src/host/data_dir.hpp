// Where the host keeps its files: the per-user data directory.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace korvallin::host {

inline constexpr const char* kAppIdentifier = "com.korvallin.app";

// $XDG_DATA_HOME/com.korvallin.app, else ~/.local/share/com.korvallin.app (home from $HOME or
// the password database); else a private per-user runtime directory. Never a shared temp folder.
// Only resolves the path; the token store creates it.
Result<std::filesystem::path> resolve_data_dir();

// Downloaded installers: $XDG_CACHE_HOME/com.korvallin.app/updates, else
// ~/.cache/com.korvallin.app/updates. Only resolves the path.
Result<std::filesystem::path> resolve_updates_dir();

}  // namespace korvallin::host
