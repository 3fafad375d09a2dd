// Whole Unix seconds for the wallet's files, windows and log lines; tests inject their own.
#pragma once

#include <cstdint>
#include <functional>

namespace korvallin::wallet {

using UnixClock = std::function<std::int64_t()>;

// The system clock; a clock set before 1970 reads 0.
std::int64_t system_unix_seconds();

}  // namespace korvallin::wallet
