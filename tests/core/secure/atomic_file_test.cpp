#include "core/secure/atomic_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <span>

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

// What a kill between create and rename leaves (a pepper, a tunnel configuration) is removed once
// it is old; a write in progress and every other file stay.
TEST(AtomicFileTest, StaleTemporaryFilesOfKilledWritesAreRemoved) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path outside = dir.path() / "outside";
  const fs::path data = dir.path() / "data";
  fs::create_directories(data / "wallet" / "u1");
  fs::create_directories(outside);
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto place = [&](const fs::path& file, bool stale) {
    write_bytes(file, "left by a kill");
    if (stale) fs::last_write_time(file, hour_ago);
  };
  place(data / ".tokens.json.tmp-a1B2c3", true);
  place(data / "wallet" / "u1" / ".wallet_device.pepper.tmp-Zz9Yy8", true);
  const char* kept[] = {".tokens.json.tmp-fresh1", ".tokens.json.tmp-12345", "tokens.json.tmp-abcdef",
                        ".tokens.json.tmp-ab$def", "tokens.json"};
  place(data / kept[0], false);
  for (const char* name : std::span(kept).subspan(1)) place(data / name, true);
  fs::create_directory(data / ".dir.tmp-abcdef");
  place(outside / ".x.tmp-abcdef", true);
  fs::create_directory_symlink(outside, data / "link");

  EXPECT_EQ(remove_stale_temporary_files(data, std::chrono::minutes(10)), 2u);
  EXPECT_TRUE(entries_of(data / "wallet" / "u1").empty());
  EXPECT_EQ(entries_of(data), (std::vector<std::string>{".dir.tmp-abcdef", ".tokens.json.tmp-12345",
                                                        ".tokens.json.tmp-ab$def", ".tokens.json.tmp-fresh1", "link",
                                                        "tokens.json", "tokens.json.tmp-abcdef", "wallet"}));
  EXPECT_TRUE(fs::exists(outside / ".x.tmp-abcdef"));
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
