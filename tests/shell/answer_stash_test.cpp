// Big answers kept for the page to fetch: each once, under a path nobody can guess, never more than a few.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/chromium/answer_stash.hpp"

namespace korvallin::shell::chromium {
namespace {

TEST(AnswerStash, EachAnswerIsTakenOnceByItsOwnPath) {
  AnswerStash stash;
  const auto first = stash.put("[1]");
  const auto second = stash.put("[2]");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(first[0].starts_with(kAnswerPathPrefix));
  EXPECT_NE(first[0], second[0]);
  EXPECT_EQ(stash.take(second[0]), "[2]");
  EXPECT_EQ(stash.take(second[0]), std::nullopt);
  EXPECT_EQ(stash.take(std::string(kAnswerPathPrefix)), std::nullopt);
  EXPECT_EQ(stash.take(first[0]), "[1]");
}

TEST(AnswerStash, OnlyTheNewestAreKeptAndClearingDropsAll) {
  AnswerStash stash;
  std::vector<std::string> paths;
  for (int i = 0; i < 9; ++i) paths.push_back(stash.put(std::to_string(i))[0]);
  EXPECT_EQ(stash.take(paths[0]), std::nullopt);  // the oldest went for the ninth
  EXPECT_EQ(stash.take(paths[1]), "1");
  stash.clear();
  EXPECT_EQ(stash.take(paths[8]), std::nullopt);
}

TEST(AnswerStash, ABigAnswerIsCutBetweenCharactersIntoPartsTakenInAnyOrder) {
  // "ж" is two bytes and "🙂" four: no cut may fall inside either.
  const std::string text = "[\"abжcd🙂e\",\"жжж\"]";
  for (const std::size_t part_bytes : {4u, 5u, 7u, 64u}) {
    SCOPED_TRACE(part_bytes);
    AnswerStash stash(part_bytes);
    const auto paths = stash.put(text);
    EXPECT_EQ(paths.size() > 1, part_bytes < text.size());
    std::vector<std::string> parts(paths.size());
    for (std::size_t i = paths.size(); i-- > 0;) {
      auto part = stash.take(paths[i]);
      ASSERT_TRUE(part.has_value());
      EXPECT_LE(part->size(), part_bytes);
      EXPECT_FALSE((static_cast<unsigned char>(part->front()) & 0xC0) == 0x80) << *part;
      parts[i] = std::move(*part);
    }
    std::string whole;
    for (const auto& part : parts) whole += part;
    EXPECT_EQ(whole, text);
    EXPECT_EQ(stash.take(paths[0]), std::nullopt);
  }
}

TEST(AnswerStash, AnAnswerCountsOnceHoweverManyPartsItHas) {
  AnswerStash stash(2);
  const auto parts = stash.put("0123456789");
  for (int i = 0; i < 7; ++i) stash.put("x");
  EXPECT_EQ(stash.take(parts.back()), "89");
}

}  // namespace
}  // namespace korvallin::shell::chromium
