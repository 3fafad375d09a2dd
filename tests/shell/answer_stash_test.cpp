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
  EXPECT_TRUE(first.starts_with(kAnswerPathPrefix));
  EXPECT_NE(first, second);
  EXPECT_EQ(stash.take(second), "[2]");
  EXPECT_EQ(stash.take(second), std::nullopt);
  EXPECT_EQ(stash.take(std::string(kAnswerPathPrefix)), std::nullopt);
  EXPECT_EQ(stash.take(first), "[1]");
}

TEST(AnswerStash, OnlyTheNewestAreKeptAndClearingDropsAll) {
  AnswerStash stash;
  std::vector<std::string> paths;
  for (int i = 0; i < 9; ++i) paths.push_back(stash.put(std::to_string(i)));
  EXPECT_EQ(stash.take(paths[0]), std::nullopt);  // the oldest went for the ninth
  EXPECT_EQ(stash.take(paths[1]), "1");
  stash.clear();
  EXPECT_EQ(stash.take(paths[8]), std::nullopt);
}

}  // namespace
}  // namespace korvallin::shell::chromium
