// Files the page saves: the downloads folder, a safe name for each, and moving one in without replacing another.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::shell {

// Room is left below the file system's 255 bytes for the " (n)" that keeps names apart.
inline constexpr std::size_t kMaxSavedNameBytes = 200;

// $XDG_DOWNLOAD_DIR when absolute, else ~/Downloads; created when missing. None without either.
std::optional<std::filesystem::path> downloads_folder();

// The name as one path segment: separators and control bytes become "_", no leading dots or blank ends,
// at most kMaxSavedNameBytes bytes (cut at a character boundary, the extension kept); "download" when nothing is left.
std::string saved_file_name(std::string_view suggested);

// Moves `from` into `folder` under saved_file_name(name), or "stem (n).ext" when that is taken: an existing
// file is never replaced. Answers where the file went.
Result<std::filesystem::path> move_without_replacing(const std::filesystem::path& from,
                                                     const std::filesystem::path& folder, std::string_view name);

}  // namespace korvallin::shell
