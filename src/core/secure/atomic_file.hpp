// Whole-file reads and crash-safe writes of private (0600) files.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin {

// Replaces `file` with `content` through a 0600 temporary file in the same directory,
// flushed and renamed over it, so a reader sees the old or the new content, never a mix.
// Fails with Other carrying the file system's error text; no temporary file is left behind.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content);

// Like write_file_atomically, but never replaces: answers false when `file` exists already
// (its content untouched), so two racing creators end up sharing the first one's file.
Result<bool> create_file_atomically(const std::filesystem::path& file, std::string_view content);

// Removes, below `dir`, the temporary files that the writes above leave when the process is
// killed between create and rename (".<name>.tmp-" and six letters or digits), once they are
// older than `older_than`: a write in progress lasts milliseconds. Other files, directories and
// links are left alone, and folders behind links are not entered. Answers how many went.
std::size_t remove_stale_temporary_files(const std::filesystem::path& dir, std::chrono::seconds older_than);

// The whole content of `file`; nullopt when it does not exist. Other errors carry the
// file system's error text.
Result<std::optional<std::string>> read_file(const std::filesystem::path& file);

}  // namespace korvallin
