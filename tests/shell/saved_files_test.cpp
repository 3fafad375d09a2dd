// Files the page saves: their names stay one bounded path segment, and a saved file never replaces another.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/saved_files.hpp"

namespace korvallin::shell {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SavedFileName, KeepsOneSafeSegment) {
  struct Case {
    const char* name;
    std::string suggested;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "отчёт за май.pdf", "отчёт за май.pdf"},
      {"separators", "../../etc/passwd", "_.._etc_passwd"},
      {"backslashes", "..\\boot.ini", "_boot.ini"},
      {"control bytes", std::string("a\nb\0c.txt", 9), "a_b_c.txt"},
      {"hidden file", ".bashrc", "bashrc"},
      {"dots only", "..", "download"},
      {"blank ends", "  счёт.pdf . ", "счёт.pdf"},
      {"empty", "", "download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saved_file_name(c.suggested), c.want);
  }
}

TEST(SavedFileName, BoundsLongNamesAtACharacterKeepingTheExtension) {
  std::string stem;
  for (int i = 0; i < 300; ++i) stem += "я";  // two bytes each
  const auto name = saved_file_name(stem + ".pdf");
  EXPECT_LE(name.size(), kMaxSavedNameBytes);
  EXPECT_TRUE(name.ends_with("яя.pdf")) << name;
  EXPECT_EQ(saved_file_name(std::string(400, 'a')).size(), kMaxSavedNameBytes);
}

class MoveWithoutReplacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("saved-files-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path written(const std::string& id, const std::string& body) {
    const fs::path file = dir_ / id;
    std::ofstream(file, std::ios::binary) << body;
    return file;
  }

  fs::path dir_;
};

TEST_F(MoveWithoutReplacingTest, NumbersATakenNameAndKeepsTheOlderFile) {
  const auto first = move_without_replacing(written("guid-1", "first"), dir_, "счёт.pdf");
  const auto second = move_without_replacing(written("guid-2", "second"), dir_, "счёт.pdf");
  const auto third = move_without_replacing(written("guid-3", "third"), dir_, "счёт.pdf");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*first, dir_ / "счёт.pdf");
  EXPECT_EQ(*second, dir_ / "счёт (1).pdf");
  EXPECT_EQ(*third, dir_ / "счёт (2).pdf");
  EXPECT_EQ(contents(dir_ / "счёт.pdf"), "first");
  EXPECT_EQ(contents(dir_ / "счёт (2).pdf"), "third");
  EXPECT_FALSE(fs::exists(dir_ / "guid-2"));
}

TEST_F(MoveWithoutReplacingTest, StaysInsideTheFolder) {
  const auto moved = move_without_replacing(written("guid", "x"), dir_, "../outside");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->parent_path(), dir_);
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "outside"));
}

TEST_F(MoveWithoutReplacingTest, ReportsAMissingFile) {
  EXPECT_FALSE(move_without_replacing(dir_ / "never-written", dir_, "a.txt"));
}

}  // namespace
}  // namespace korvallin::shell
