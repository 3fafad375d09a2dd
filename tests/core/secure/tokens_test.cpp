#include "core/secure/tokens.hpp"

#include <gtest/gtest.h>

namespace korvallin {
namespace {

TEST(TokensTest, WritesCompactMembersInOrder) {
  auto text = tokens_to_json({.access_token = "a\"b\\c\n", .refresh_token = "r\xc3\xa9"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"access_token\":\"a\\\"b\\\\c\\n\",\"refresh_token\":\"r\xc3\xa9\"}");
}

TEST(TokensTest, InvalidUtf8IsASerializationError) {
  auto text = tokens_to_json({.access_token = "\xff", .refresh_token = "r"});
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().is<SerializationError>());
}

TEST(TokensTest, ReadsTheStoredForm) {
  using namespace std::literals;
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<Tokens> want;
  };
  const Tokens pair{.access_token = "a", .refresh_token = "r"};
  const Case cases[] = {
      {"exact form", R"({"access_token":"a","refresh_token":"r"})", pair},
      {"whitespace around", " \n{ \"refresh_token\" : \"r\", \"access_token\" : \"a\" }\t\n", pair},
      {"other members skipped", R"({"user":{"id":1},"access_token":"a","refresh_token":"r"})", pair},
      {"repeated key inside another member", R"({"x":{"k":1,"k":2},"access_token":"a","refresh_token":"r"})",
       pair},
      {"empty tokens", R"({"access_token":"","refresh_token":""})", Tokens{}},
      {"refresh token missing", R"({"access_token":"a"})", std::nullopt},
      {"null token", R"({"access_token":null,"refresh_token":"r"})", std::nullopt},
      {"number token", R"({"access_token":"a","refresh_token":7})", std::nullopt},
      {"member given twice", R"({"access_token":"a","access_token":"b","refresh_token":"r"})", std::nullopt},
      {"text after the object", R"({"access_token":"a","refresh_token":"r"} x)", std::nullopt},
      {"second object", R"({"access_token":"a","refresh_token":"r"}{})", std::nullopt},
      {"text after a NUL byte", "{\"access_token\":\"a\",\"refresh_token\":\"r\"}\0 x"sv, std::nullopt},
      {"truncated", R"({"access_token":"a","refresh_tok)", std::nullopt},
      {"array", R"([{"access_token":"a","refresh_token":"r"}])", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokens_from_json(c.text), c.want);
  }
}

}  // namespace
}  // namespace korvallin
