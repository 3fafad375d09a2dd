// The account's own wallet log, "diagnostics/wallet.log" in its wallet directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvallin::wallet {

enum class LogLevel : std::uint8_t { kInfo, kWarn, kError };

// "[<seconds>] <level padded to 5> <message>", without the line feed.
std::string wallet_log_line(std::int64_t seconds, LogLevel level, std::string_view message);

// Appends one line; logging never fails the work that logs, so every failure is swallowed.
void wallet_log(const std::filesystem::path& dir, std::int64_t seconds, LogLevel level, std::string_view message);

}  // namespace korvallin::wallet
