// Appending one line to a private (0600) log file.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace korvallin {

// `line` and a line feed in one write() on an O_APPEND descriptor, so concurrent appends land
// whole, one after the other. The file is created 0600 when missing. Fails with Other carrying
// the system's error text.
Result<void> append_line(const std::filesystem::path& file, std::string_view line);

}  // namespace korvallin
