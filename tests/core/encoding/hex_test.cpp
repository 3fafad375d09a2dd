#include "core/encoding/hex.hpp"

#include <gtest/gtest.h>

namespace korvallin::encoding {
namespace {

TEST(Hex, WritesLowerCaseAndReadsEitherCase) {
  const std::vector<std::uint8_t> bytes{0x00, 0xAB, 0x7f, 0xff};
  EXPECT_EQ(hex_encode(bytes), "00ab7fff");
  EXPECT_EQ(*hex_decode("00AB7fFF"), bytes);
  EXPECT_EQ(hex_decode("abc").error(), "odd number of digits");
  EXPECT_EQ(hex_decode("0g").error(), "invalid hex character");
}

}  // namespace
}  // namespace korvallin::encoding
