#include "core/wallet/domain/amount.hpp"

#include <algorithm>
#include <optional>

#include "core/encoding/white_space.hpp"

namespace korvallin::wallet {
namespace {

constexpr Uint128 kMax = ~Uint128{0};

std::optional<Uint128> power_of_ten(std::uint32_t exponent) {
  Uint128 value = 1;
  for (std::uint32_t i = 0; i < exponent; ++i) {
    if (value > kMax / 10) return std::nullopt;
    value *= 10;
  }
  return value;
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Uint128> read_decimal(std::string_view digits) {
  Uint128 value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<unsigned>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

WalletResult<Uint128> parse_amount(std::string_view text, std::uint32_t decimals) {
  const auto invalid = wallet_failure(WalletError::Kind::kInvalidAmount);
  std::string amount(encoding::trim_white_space(text));
  if (amount.empty() || amount.front() == '-') return invalid;
  std::replace(amount.begin(), amount.end(), ',', '.');
  const std::size_t point = amount.find('.');
  const std::string_view whole = std::string_view(amount).substr(0, point);
  const std::string_view fraction =
      point == std::string::npos ? std::string_view{} : std::string_view(amount).substr(point + 1);
  const auto scale = power_of_ten(decimals);
  if (!scale || fraction.size() > decimals || !all_digits(whole) || !all_digits(fraction)) return invalid;
  const auto whole_value = read_decimal(whole);
  const auto fraction_value = read_decimal(std::string(fraction) + std::string(decimals - fraction.size(), '0'));
  if (!whole_value || !fraction_value) return invalid;
  if (*whole_value > (kMax - *fraction_value) / *scale) return invalid;
  const Uint128 result = *whole_value * *scale + *fraction_value;
  if (result == 0) return invalid;
  return result;
}

std::string format_base_units(Uint128 amount, std::uint32_t decimals) {
  const auto scale = power_of_ten(decimals);
  const Uint128 whole = scale ? amount / *scale : 0;
  const Uint128 rest = scale ? amount % *scale : amount;
  Uint128 cents = 0;
  if (decimals >= 2) {
    const auto divisor = power_of_ten(decimals - 2);
    cents = divisor ? rest / *divisor : 0;
  } else if (decimals == 1) {
    cents = rest * 10;
  }
  const std::string cents_text = to_decimal(cents);
  return to_decimal(whole) + "." + std::string(2 - std::min<std::size_t>(2, cents_text.size()), '0') + cents_text;
}

std::string to_decimal(Uint128 value) {
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return {digits.rbegin(), digits.rend()};
}

}  // namespace korvallin::wallet
