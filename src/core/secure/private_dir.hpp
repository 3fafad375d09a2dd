// Creating per-user directories that only their owner can enter.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace korvallin {

// Creates `dir` and every missing parent with mode 0700; parents that exist already keep their
// mode, while `dir` itself is closed to other users (0700) if it was open to them. Fails with
// Other carrying the reason, e.g. when a component is a regular file or `dir` belongs to
// another user.
Result<void> create_private_directories(const std::filesystem::path& dir);

// Creates `file` empty unless it exists, and leaves it readable and writable by its owner only.
Result<void> create_private_file(const std::filesystem::path& file);

}  // namespace korvallin
