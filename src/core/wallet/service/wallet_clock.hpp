// Whole seconds for the wallet's files, windows and log lines; tests inject their own.
#pragma once

#include <cstdint>
#include <functional>

namespace korvallin::wallet {

using UnixClock = std::function<std::int64_t()>;
// Seconds on a clock that only moves forward and keeps counting while the computer sleeps, so
// a window measured on it can neither be stretched by setting the system clock back nor
// outlive a suspend.
using ElapsedClock = std::function<std::int64_t()>;

// The system clock; a clock set before 1970 reads 0.
std::int64_t system_unix_seconds();
// CLOCK_BOOTTIME.
std::int64_t boot_seconds();

}  // namespace korvallin::wallet
