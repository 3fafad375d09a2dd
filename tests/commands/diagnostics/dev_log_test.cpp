#include <gtest/gtest.h>


#include "commands/dev_log.hpp"
#include "commands/diagnostics.hpp"
#include "commands/diagnostics/commands_fixture.hpp"

namespace korvallin::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::CommandHarness;
using testing::TempDir;

std::chrono::system_clock::time_point at_millis(std::int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

class DevLogTest : public ::testing::Test {
 protected:
  fs::path data_dir() const { return dir_.path() / "app"; }

  std::string exported(std::string_view content, std::chrono::system_clock::time_point now) {
    auto answer = export_dev_log(data_dir(), content, now);
    EXPECT_TRUE(answer) << answer.error().display();
    return answer ? (*answer)["path"].get<std::string>() : std::string();
  }

  TempDir dir_;
};

TEST_F(DevLogTest, TheCommandWritesTheTextAsItIsBesideTheDiagnostics) {
  CommandHarness commands;
  register_dev_log(commands.dispatcher(), data_dir());
  register_diagnostics(commands.dispatcher(), data_dir());
  auto answer = commands.call("export_dev_log", {{"content", "[12:00:00.000] [net] up"}});
  ASSERT_TRUE(answer.ok) << answer.value;
  const fs::path file = answer.value["path"].get<std::string>();
  EXPECT_EQ(file.parent_path(), data_dir());
  EXPECT_TRUE(file.filename().string().starts_with("korvallin-dev-"));
  EXPECT_EQ(testing::read_bytes(file), "[12:00:00.000] [net] up");
  EXPECT_EQ(commands.call("read_diagnostic_logs").value["files"], json::object());
}

TEST_F(DevLogTest, ExportsAreNamedAfterTheirMillisecondAndNeverReplaced) {
  const std::string empty = exported("", at_millis(1700000000123));
  EXPECT_EQ(empty, (data_dir() / "korvallin-dev-1700000000123.log").string());
  EXPECT_EQ(testing::read_bytes(empty), "");

  EXPECT_EQ(exported("later", at_millis(1700000000124)), (data_dir() / "korvallin-dev-1700000000124.log").string());
  const std::string same_ms = exported("same millisecond", at_millis(1700000000123));
  EXPECT_EQ(same_ms, (data_dir() / "korvallin-dev-1700000000123-2.log").string());
  EXPECT_EQ(testing::read_bytes(empty), "");
  EXPECT_EQ(testing::read_bytes(same_ms), "same millisecond");
}

TEST_F(DevLogTest, AClockBeforeTheEpochNamesTheFileWithZero) {
  EXPECT_EQ(exported("old clock", at_millis(-5000)), (data_dir() / "korvallin-dev-0.log").string());
  EXPECT_EQ(exported("still old", at_millis(-1)), (data_dir() / "korvallin-dev-0-2.log").string());
}

}  // namespace
}  // namespace korvallin::commands
