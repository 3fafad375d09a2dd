// Amounts: base units (nanotons, sun, USDT millionths) as unsigned 128-bit integers, and
// the decimal texts the user types and reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::wallet {

using Uint128 = unsigned __int128;

inline constexpr std::uint32_t kTonDecimals = 9;
inline constexpr std::uint32_t kTrxDecimals = 6;
inline constexpr std::uint32_t kUsdtDecimals = 6;

// A positive amount with at most `decimals` fraction digits; "," is read as ".".
// Every refusal is InvalidAmount.
WalletResult<Uint128> parse_amount(std::string_view text, std::uint32_t decimals);

// Whole units, ".", and two fraction digits cut (never rounded).
std::string format_base_units(Uint128 amount, std::uint32_t decimals);

std::string to_decimal(Uint128 value);

}  // namespace korvallin::wallet
