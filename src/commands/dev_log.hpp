// Export of the page's developer log to "korvallin-dev-{milliseconds}.log" in the data directory.
// Thread rules: the command is a task; concurrent exports each get a file of their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "dispatch/dispatcher.hpp"
#include "error.hpp"

namespace korvallin::commands {

// Writes `content` to a new file named after `now` (0 before the epoch). A name already taken,
// by an export in the same millisecond, gets "-2", "-3", ... before ".log"; no export is replaced.
// Answers {"path"}.
Result<Json> export_dev_log(const std::filesystem::path& data_dir, std::string_view content,
                            std::chrono::system_clock::time_point now);

// export_dev_log, named after the system clock.
void register_dev_log(dispatch::Dispatcher& d, std::filesystem::path data_dir);

}  // namespace korvallin::commands
