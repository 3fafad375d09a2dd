#include "core/secure/atomic_file.hpp"

#include <gtest/gtest.h>

#include "core/secure/private_dir.hpp"
#include "core/secure/secure_fixture.hpp"

namespace korvallin {
namespace {

using testing::entries_of;
using testing::file_mode;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

TEST(AtomicFileTest, WriteCreatesPrivateFileAndReplacesOldContent) {
  TempDir dir;
  const auto file = dir.path() / "state.json";
  ASSERT_TRUE(write_file_atomically(file, std::string("first\0with nul", 14)));
  EXPECT_EQ(read_bytes(file), std::string("first\0with nul", 14));
  EXPECT_EQ(file_mode(file), 0600u);

  ASSERT_TRUE(write_file_atomically(file, "second"));
  EXPECT_EQ(read_bytes(file), "second");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(AtomicFileTest, FailedWriteLeavesNoTemporaryFile) {
  // Permission bits do not stop root, so the failures come from the shape of the tree.
  TempDir dir;
  write_bytes(dir.path() / "plain-file", "x");
  std::filesystem::create_directory(dir.path() / "occupied");
  write_bytes(dir.path() / "occupied" / "inside", "kept");

  struct Case {
    const char* name;
    std::filesystem::path target;
  };
  const Case cases[] = {
      {"parent is a regular file", dir.path() / "plain-file" / "state.json"},
      {"parent is missing", dir.path() / "missing" / "state.json"},
      {"target is a directory", dir.path() / "occupied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = write_file_atomically(c.target, "content");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().display().empty());
  }
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"occupied", "plain-file"}));
  EXPECT_EQ(entries_of(dir.path() / "occupied"), std::vector<std::string>{"inside"});
}

TEST(AtomicFileTest, CreateNeverReplacesAnExistingFile) {
  TempDir dir;
  const auto file = dir.path() / "key";
  auto first = create_file_atomically(file, "one");
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  auto second = create_file_atomically(file, "two");
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(read_bytes(file), "one");
  EXPECT_EQ(file_mode(file), 0600u);
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"key"});
}

TEST(AtomicFileTest, ReadTellsMissingFromUnreadable) {
  TempDir dir;
  auto missing = read_file(dir.path() / "absent");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  EXPECT_FALSE(read_file(dir.path()));  // a directory cannot be read as a file

  write_bytes(dir.path() / "present", "data");
  auto present = read_file(dir.path() / "present");
  ASSERT_TRUE(present);
  EXPECT_EQ(present->value_or(""), "data");
}

TEST(PrivateDirTest, CreatesMissingParentsOwnerOnly) {
  TempDir dir;
  const auto nested = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_private_directories(nested));
  EXPECT_EQ(file_mode(dir.path() / "a"), 0700u);
  EXPECT_EQ(file_mode(nested), 0700u);
  EXPECT_TRUE(create_private_directories(nested)) << "an existing directory is fine";
}

TEST(PrivateDirTest, RegularFileInThePathFails) {
  TempDir dir;
  write_bytes(dir.path() / "file", "x");
  EXPECT_FALSE(create_private_directories(dir.path() / "file"));
  EXPECT_FALSE(create_private_directories(dir.path() / "file" / "below"));
  EXPECT_EQ(read_bytes(dir.path() / "file"), "x");
}

}  // namespace
}  // namespace korvallin
