#include "core/wallet/domain/amount.hpp"

#include <gtest/gtest.h>

namespace korvallin::wallet {
namespace {

TEST(ParseAmount, ReadsDecimalTextIntoBaseUnits) {
  const std::pair<const char*, std::uint64_t> ton[] = {
      {"1", 1'000'000'000},  {" 1,5 ", 1'500'000'000}, {".5", 500'000'000},
      {"1.", 1'000'000'000}, {"0.000000001", 1},       {"007.25", 7'250'000'000},
  };
  for (const auto& [text, units] : ton) EXPECT_EQ(parse_amount(text, kTonDecimals).value(), units) << text;
  EXPECT_EQ(parse_amount("1.99", kUsdtDecimals).value(), 1'990'000u);
  const Uint128 max = ~Uint128{0};
  EXPECT_EQ(parse_amount(to_decimal(max), 0).value(), max);
}

TEST(ParseAmount, RefusesEveryOtherText) {
  const char* refused[] = {
      "0.0000001", "0", "0.000", ".",  "-1",    "+1", "1 000", "1.2.3",
      "",          " ", "1e6",   "1a", "1,5,0", "１", "0x10",  "4294967296000000000000000000000000000000"};
  for (const char* text : refused) {
    const auto parsed = parse_amount(text, kUsdtDecimals);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().kind(), WalletError::Kind::kInvalidAmount) << text;
  }
  EXPECT_FALSE(parse_amount(std::string(40, '9'), 0).has_value());
  EXPECT_FALSE(parse_amount(to_decimal(~Uint128{0} / 1'000'000 + 1), kUsdtDecimals).has_value());
  EXPECT_FALSE(parse_amount("1", 4'000'000'000u).has_value());
}

TEST(FormatBaseUnits, CutsToTwoFractionDigits) {
  struct Case {
    Uint128 amount;
    std::uint32_t decimals;
    const char* text;
  };
  const Case cases[] = {
      {1'999'999'999, 9, "1.99"},
      {5, 9, "0.00"},
      {1'234'567, 6, "1.23"},
      {1'999'999, 6, "1.99"},
      {0, 6, "0.00"},
      {15, 1, "1.50"},
      {7, 0, "7.00"},
      {5'000'000, 9, "0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_base_units(c.amount, c.decimals), c.text);
  Uint128 big = 1;
  for (int i = 0; i < 30; ++i) big *= 10;
  EXPECT_EQ(format_base_units(big, 6), "1" + std::string(24, '0') + ".00");
}

}  // namespace
}  // namespace korvallin::wallet
