#include "commands/dev_log.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "commands/diagnostics.hpp"
#include "core/secure/atomic_file.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin::commands {
namespace {

using dispatch::arg::str;
using dispatch::params;

// Enough for every export a person can start within one millisecond.
constexpr int kMaxNamesPerMillisecond = 1000;

std::int64_t epoch_millis(std::chrono::system_clock::time_point now) {
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return millis < 0 ? 0 : millis;
}

std::string export_name(std::int64_t millis, int attempt) {
  if (attempt == 1) return fmt::format("korvallin-dev-{}.log", millis);
  return fmt::format("korvallin-dev-{}-{}.log", millis, attempt);
}

}  // namespace

Result<Json> export_dev_log(const std::filesystem::path& data_dir, std::string_view content,
                            std::chrono::system_clock::time_point now) {
  if (auto made = create_private_directories(data_dir); !made) return std::unexpected(made.error());
  const std::int64_t millis = epoch_millis(now);
  for (int attempt = 1; attempt <= kMaxNamesPerMillisecond; ++attempt) {
    const auto file = data_dir / export_name(millis, attempt);
    auto created = create_file_atomically(file, content);
    if (!created) return std::unexpected(created.error());
    if (*created) return Json{{"path", path_text(file)}};
  }
  return std::unexpected(AppError::other(fmt::format("every export name of millisecond {} is taken", millis)));
}

void register_dev_log(dispatch::Dispatcher& d, std::filesystem::path data_dir) {
  d.task("export_dev_log", params(str("content")), [data_dir = std::move(data_dir)](const std::string& content) {
    return export_dev_log(data_dir, content, std::chrono::system_clock::now());
  });
}

}  // namespace korvallin::commands
