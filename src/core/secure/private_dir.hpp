// Creating per-user directories that only their owner can enter.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace korvallin {

// Creates `dir` and every missing parent with mode 0700; directories that exist already
// keep their mode. Fails with Other carrying the file system's error text, e.g. when a
// component is a regular file.
Result<void> create_private_directories(const std::filesystem::path& dir);

}  // namespace korvallin
