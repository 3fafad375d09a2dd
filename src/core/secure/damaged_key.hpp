// Putting a damaged data-key file out of the way, with what was sealed under the key it held.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace korvallin {

// Renames `key_file` to "<name>.damaged-<stamp>" beside it, and moves every sealed file below
// `sealed_dir` (the media cache skipped) into "<sealed_dir>/damaged-key-<stamp>/", keeping its
// path. The stamp is the time in seconds, with "-1", "-2"... added when a rescue of the same
// second took it already: nothing moved aside is ever replaced. Nothing sealed can be opened without the old key, so nothing is lost by moving it, and
// a key restored by hand still opens the moved files. Says what was moved on standard error
// (paths and counts, never content). A key file that is already gone (another process moved
// it) is no failure. An empty `sealed_dir` moves the key file alone.
Result<void> move_damaged_key_aside(const std::filesystem::path& key_file, const std::filesystem::path& sealed_dir);

}  // namespace korvallin
