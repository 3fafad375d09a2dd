// Diagnostic files for the page: nine fixed names in "<data dir>/diagnostics", appended line by
// line, read back whole, and the last call report. Thread rules: the commands are tasks and may
// run at once; each append is one write to a file opened for appending, so lines never interleave.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.hpp"
#include "error.hpp"

namespace korvallin::commands {

// In the order read_diagnostic_logs visits them.
inline constexpr std::array<std::string_view, 9> kDiagnosticFiles = {
    "webrtc.log", "media.log", "permissions.log", "signaling.log", "calls.log",
    "vpn.log",    "actions.log", "circles.log",   "report.txt"};

// Exactly one of the nine names, byte for byte; else Other "invalid diagnostic log file: {name}".
Result<void> check_diagnostic_file(std::string_view name);

// Text for the page: every invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);
std::string path_text(const std::filesystem::path& path);

// append_diagnostic_log, read_diagnostic_logs, save_diagnostic_report.
void register_diagnostics(dispatch::Dispatcher& d, std::filesystem::path data_dir);

}  // namespace korvallin::commands
