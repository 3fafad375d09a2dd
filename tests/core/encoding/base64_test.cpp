#include "core/encoding/base64.hpp"

#include <gtest/gtest.h>

namespace korvallin::encoding {
namespace {

constexpr Base64Form kUrlPadded{Base64Alphabet::kUrlSafe, Base64Padding::kPadded};
constexpr Base64Form kStandardUnpadded{Base64Alphabet::kStandard, Base64Padding::kUnpadded};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64, RoundTripsEveryTailLengthInEveryForm) {
  const std::string all_bytes = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  for (const Base64Form form : {Base64Form{}, kBase64Url, kUrlPadded, kStandardUnpadded}) {
    for (std::size_t n = 0; n <= 7; ++n) {
      const std::string bytes = all_bytes.substr(250 - n, n);
      const auto decoded = base64_decode(base64_encode(bytes, form), form);
      ASSERT_TRUE(decoded.has_value()) << n;
      EXPECT_EQ(text_of(*decoded), bytes);
    }
    EXPECT_EQ(text_of(*base64_decode(base64_encode(all_bytes, form), form)), all_bytes);
  }
}

TEST(Base64, WritesTheAlphabetAndPaddingAsked) {
  const std::string bytes("\xfb\xff\xbf", 3);
  EXPECT_EQ(base64_encode(bytes), "+/+/");
  EXPECT_EQ(base64_encode(bytes, kBase64Url), "-_-_");
  EXPECT_EQ(base64_encode("abcd"), "YWJjZA==");
  EXPECT_EQ(base64_encode("abcd", kBase64Url), "YWJjZA");
  EXPECT_EQ(base64_encode("abcde"), "YWJjZGU=");
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  struct Case {
    const char* text;
    Base64Form form;
    const char* reason;
  };
  const Case cases[] = {
      {"abc", {}, "length is not a multiple of 4"},
      {"YWJjZA", {}, "length is not a multiple of 4"},
      {"a===", {}, "misplaced padding"},
      {"ab=c", {}, "misplaced padding"},
      {"====", {}, "misplaced padding"},
      {"@@@@", {}, "invalid character"},
      {"-_-_", {}, "invalid character"},
      {"+/+/", kBase64Url, "invalid character"},
      {"YWJjZA==", kBase64Url, "misplaced padding"},
      {"YWJjZB==", {}, "non-canonical trailing bits"},
      {"YWJjZGV=", {}, "non-canonical trailing bits"},
      {"YWJjZB", kBase64Url, "non-canonical trailing bits"},
      {"YWJjZ", kBase64Url, "truncated input"},
      {" YWJ", kStandardUnpadded, "invalid character"},
  };
  for (const Case& c : cases) {
    const auto decoded = base64_decode(c.text, c.form);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error(), c.reason) << c.text;
  }
  EXPECT_TRUE(base64_decode("", {}).has_value());
}

}  // namespace
}  // namespace korvallin::encoding
