#include "commands/diagnostics.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/secure/atomic_file.hpp"
#include "core/secure/line_file.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin::commands {
namespace {

namespace fs = std::filesystem;
using dispatch::arg::str;
using dispatch::params;

constexpr std::string_view kReportFile = "report.txt";

Result<fs::path> diagnostics_dir(const fs::path& data_dir) {
  fs::path dir = data_dir / "diagnostics";
  if (auto made = create_private_directories(dir); !made) return std::unexpected(made.error());
  return dir;
}

Result<Json> append_diagnostic_log(const fs::path& data_dir, const std::string& file, const std::string& line) {
  if (auto checked = check_diagnostic_file(file); !checked) return std::unexpected(checked.error());
  auto dir = diagnostics_dir(data_dir);
  if (!dir) return std::unexpected(dir.error());
  if (auto appended = append_line(*dir / file, line); !appended) return std::unexpected(appended.error());
  return Json(nullptr);
}

// A name that is missing, a directory, or unreadable is left out or read as empty text.
Result<Json> read_diagnostic_logs(const fs::path& data_dir) {
  auto dir = diagnostics_dir(data_dir);
  if (!dir) return std::unexpected(dir.error());
  Json files = Json::object();
  for (const std::string_view name : kDiagnosticFiles) {
    const fs::path file = *dir / name;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    auto content = read_file(file);
    files[std::string(name)] = content && *content ? lossy_utf8(**content) : std::string();
  }
  return Json{{"dir", path_text(*dir)}, {"files", std::move(files)}};
}

// Written beside the old report and renamed over it, so a reader never sees half a report.
Result<Json> save_diagnostic_report(const fs::path& data_dir, const std::string& content) {
  auto dir = diagnostics_dir(data_dir);
  if (!dir) return std::unexpected(dir.error());
  const fs::path report = *dir / kReportFile;
  if (auto written = write_file_atomically(report, content); !written) return std::unexpected(written.error());
  return Json{{"path", path_text(report)}};
}

}  // namespace

Result<void> check_diagnostic_file(std::string_view name) {
  if (std::find(kDiagnosticFiles.begin(), kDiagnosticFiles.end(), name) != kDiagnosticFiles.end()) return {};
  return std::unexpected(AppError::other(fmt::format("invalid diagnostic log file: {}", lossy_utf8(name))));
}

std::string lossy_utf8(std::string_view bytes) {
  // The JSON writer's replacing mode is a complete UTF-8 validator; reading its output back
  // gives the text with U+FFFD in place of each invalid sequence.
  const std::string quoted = nlohmann::json(std::string(bytes)).dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

void register_diagnostics(dispatch::Dispatcher& d, std::filesystem::path data_dir) {
  d.task("append_diagnostic_log", params(str("file"), str("line")),
         [data_dir](const std::string& file, const std::string& line) {
           return append_diagnostic_log(data_dir, file, line);
         });
  d.task("read_diagnostic_logs", params(), [data_dir] { return read_diagnostic_logs(data_dir); });
  d.task("save_diagnostic_report", params(str("content")),
         [data_dir](const std::string& content) { return save_diagnostic_report(data_dir, content); });
}

}  // namespace korvallin::commands
