// The reader of outside JSON: what it takes, what it refuses, and that every edit of a valid text
// gets nlohmann's own answer unless a limit or a NUL byte refuses it first.
#include "core/json/bounded_json.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fuzz_mutation.hpp"

namespace korvallin {
namespace {

using namespace std::literals;
using nlohmann::json;

TEST(BoundedJson, ReadsOneValueWithinItsLimits) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  const JsonLimits small{.max_depth = 3, .max_bytes = 64};
  const Case cases[] = {
      {"object", R"( {"a":[1,{"b":null}]} )", true},
      {"escaped NUL in a string", R"(["a\u0000b"])", true},
      {"brackets in strings do not count", R"([["[[[[", "{{{{"]])", true},
      {"three levels", "[[[1]]]", true},
      {"four levels", "[[[[1]]]]", false},
      {"over the size", "[" + std::string(70, ' ') + "]", false},
      {"blank", "  ", false},
      {"two values", "{} {}", false},
      {"NUL after the value", std::string(R"({"a":1})") + '\0' + "garbage", false},
      {"NUL before a second value", std::string("1") + '\0' + " 2", false},
      {"NUL in a string", std::string("[\"a") + '\0' + "b\"]", false},
      {"NUL alone", std::string(1, '\0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = parse_bounded_json(c.text, small);
    EXPECT_EQ(read.has_value(), c.read);
    if (!read) {
      EXPECT_TRUE(read.error().is<SerializationError>());
    }
  }
}

std::string nesting_text() {
  return R"({"chat":{"id":"c1","members":[{"id":"u1","name":"Анна \"A\" \\ \u00e9"},{"id":"u2"}],)"
         R"("last":{"text":"[{not json}]","n":-1.5e3,"flags":[true,false,null],"raw":[0,1,255,256]}}})";
}

TEST(BoundedJsonFuzz, EveryEditIsReadAsNlohmannReadsItOrRefusedByALimit) {
  const std::string seeds[] = {nesting_text(), "[[[[[[1]]]]]]", R"({"a":"\ud83d\ude00","b":[{},[]]})"};
  constexpr std::string_view tokens[] = {"{", "}", "[", "]", "\"", "\\", ",", ":", "\\u0000", "\0"sv, "1e999", "-0"};
  const JsonLimits limits{.max_depth = 5, .max_bytes = 512};
  std::mt19937_64 rng(0x15A1);
  std::size_t read = 0;
  for (std::size_t i = 0; i < testing::fuzz_case_count(20'000); ++i) {
    const std::string text = testing::mutate(seeds[i % std::size(seeds)], rng, tokens);
    const auto bounded = parse_bounded_json(text, limits);
    const json plain = json::parse(text, nullptr, false);
    const bool within = text.size() <= limits.max_bytes && !holds_raw_nul(text) &&
                        json_nesting_depth(text, limits.max_depth) <= limits.max_depth;
    ASSERT_EQ(bounded.has_value(), within && !plain.is_discarded()) << ::testing::PrintToString(text);
    if (!bounded) continue;
    ++read;
    ASSERT_EQ(*bounded, plain) << ::testing::PrintToString(text);
  }
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace korvallin
