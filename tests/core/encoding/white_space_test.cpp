#include "core/encoding/white_space.hpp"

#include <gtest/gtest.h>

namespace korvallin::encoding {
namespace {

TEST(WhiteSpace, SplitsAndTrimsOnUnicodeWhiteSpaceOnly) {
  const std::string text = "\t one\xC2\xA0two\n\xE3\x80\x80three\xC2 ";
  EXPECT_EQ(split_white_space(text), (std::vector<std::string_view>{"one", "two", "three\xC2"}));
  EXPECT_EQ(trim_white_space(text), "one\xC2\xA0two\n\xE3\x80\x80three\xC2");
  EXPECT_TRUE(is_blank(" \xE2\x80\x83\r\n"));
  EXPECT_TRUE(split_white_space("").empty());
  EXPECT_FALSE(is_blank("\xE2\x80"));
}

}  // namespace
}  // namespace korvallin::encoding
