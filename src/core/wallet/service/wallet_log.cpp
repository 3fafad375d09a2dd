#include "core/wallet/service/wallet_log.hpp"

#include <fmt/format.h>

#include "core/secure/line_file.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin::wallet {
namespace {

std::string_view level_text(LogLevel level) {
  switch (level) {
    case LogLevel::kInfo: return "INFO";
    case LogLevel::kWarn: return "WARN";
    case LogLevel::kError: return "ERROR";
  }
  return "INFO";
}

}  // namespace

std::string wallet_log_line(std::int64_t seconds, LogLevel level, std::string_view message) {
  return fmt::format("[{}] {:<5} {}", seconds, level_text(level), message);
}

void wallet_log(const std::filesystem::path& dir, std::int64_t seconds, LogLevel level, std::string_view message) {
  const auto log_dir = dir / "diagnostics";
  if (!create_private_directories(log_dir)) return;
  (void)append_line(log_dir / "wallet.log", wallet_log_line(seconds, level, message));
}

}  // namespace korvallin::wallet
