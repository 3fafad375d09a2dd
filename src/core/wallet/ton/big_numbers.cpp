#include "core/wallet/ton/big_numbers.hpp"

namespace korvallin::wallet {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::expected<Uint128, std::string> parse_uint128(std::string_view text, unsigned base) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::unexpected("invalid digit found in string");
  constexpr Uint128 kMax = ~Uint128{0};
  Uint128 value = 0;
  for (const char c : text) {
    const int digit = digit_value(c);
    if (digit >= static_cast<int>(base)) return std::unexpected("invalid digit found in string");
    if (value > (kMax - static_cast<unsigned>(digit)) / base) {
      return std::unexpected("number too large to fit in target type");
    }
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

}  // namespace korvallin::wallet
