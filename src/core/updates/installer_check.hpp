// The checks a finished download must pass before it is answered as an installer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>

#include "error.hpp"

namespace korvallin::updates {

// The largest difference between a complete body and the size announced beforehand.
inline constexpr std::uint64_t kSizeToleranceBytes = 262'144;
// A larger announced size is no file's (a file's length is a signed 64-bit count), and the size
// with its tolerance would not fit a count of bytes.
inline constexpr std::uint64_t kMaxInstallerBytes =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - kSizeToleranceBytes;

// The length of a regular file; 0 for anything else or nothing; the system's text when the
// file's status cannot be read.
Result<std::uint64_t> installer_file_size(const std::filesystem::path& file);

// At least kMinInstallerBytes, within the tolerance of `expected` (when that is at least the
// minimum), and an ELF program by its first four bytes. A file that cannot be read fails.
Result<bool> looks_like_installer(const std::filesystem::path& file, std::uint64_t size, std::uint64_t expected);

}  // namespace korvallin::updates
