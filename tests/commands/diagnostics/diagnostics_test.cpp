#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "commands/diagnostics.hpp"
#include "commands/diagnostics/commands_fixture.hpp"

namespace korvallin::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandHarness;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

class DiagnosticsTest : public ::testing::Test {
 protected:
  DiagnosticsTest() { register_diagnostics(commands_.dispatcher(), data_dir_.path() / "app"); }

  fs::path dir() const { return data_dir_.path() / "app" / "diagnostics"; }

  void append(const std::string& file, const std::string& line) {
    auto answer = commands_.call("append_diagnostic_log", {{"file", file}, {"line", line}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, nullptr);
  }
  json files() {
    auto answer = commands_.call("read_diagnostic_logs");
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value["files"];
  }

  TempDir data_dir_;
  CommandHarness commands_;
};

TEST_F(DiagnosticsTest, AFreshProfileReadsNoFilesAndGetsItsDirectory) {
  auto answer = commands_.call("read_diagnostic_logs");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, (json{{"dir", dir().string()}, {"files", json::object()}}));
  EXPECT_TRUE(fs::is_directory(dir()));
}

TEST_F(DiagnosticsTest, OnlyTheNineNamesAreAcceptedAndOthersTouchNothing) {
  const std::string refused[] = {"Calls.log",  " calls.log", "calls.log ", "../calls.log", "./calls.log",
                                 "diagnostics/calls.log", "/tmp/calls.log", "..", "", "calls.log/",
                                 "notes.log", std::string("calls.log\0x", 11), "REPORT.TXT", "wallet.log"};
  for (const auto& name : refused) {
    SCOPED_TRACE(name);
    auto answer = commands_.call("append_diagnostic_log", {{"file", name}, {"line", "x"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, (json{{"kind", "other"}, {"message", "invalid diagnostic log file: " + name}}));
  }
  EXPECT_FALSE(fs::exists(data_dir_.path() / "app"));

  for (const auto name : kDiagnosticFiles) append(std::string(name), std::string(name));
  json expected = json::object();
  for (const auto name : kDiagnosticFiles) expected[std::string(name)] = std::string(name) + "\n";
  EXPECT_EQ(files(), expected);
}

TEST_F(DiagnosticsTest, AppendsKeepTheirOrderAndAddOneLineFeedEach) {
  fs::create_directories(dir());
  write_bytes(dir() / "vpn.log", "earlier\n");
  append("vpn.log", "first");
  append("vpn.log", "");
  append("vpn.log", "two\r\nlines");
  EXPECT_EQ(read_bytes(dir() / "vpn.log"), "earlier\nfirst\n\ntwo\r\nlines\n");
}

TEST_F(DiagnosticsTest, ConcurrentAppendsLandWholeLines) {
  constexpr int kWriters = 6;
  constexpr int kLines = 60;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w] {
      for (int i = 0; i < kLines; ++i) append("calls.log", std::string(5000, static_cast<char>('a' + w)));
    });
  }
  for (auto& t : writers) t.join();
  std::istringstream lines(read_bytes(dir() / "calls.log"));
  std::map<char, int> per_writer;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line, std::string(5000, line.front()));
    ++per_writer[line.front()];
  }
  ASSERT_EQ(per_writer.size(), static_cast<std::size_t>(kWriters));
  for (const auto& [writer, count] : per_writer) EXPECT_EQ(count, kLines) << writer;
}

TEST_F(DiagnosticsTest, TheReportIsReplacedWholeAndCanBeAppendedTo) {
  auto saved = commands_.call("save_diagnostic_report", {{"content", "report one"}});
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value, (json{{"path", (dir() / "report.txt").string()}}));
  append("report.txt", "more");
  EXPECT_EQ(read_bytes(dir() / "report.txt"), "report onemore\n");

  ASSERT_TRUE(commands_.call("save_diagnostic_report", {{"content", ""}}).ok);
  EXPECT_EQ(files(), (json{{"report.txt", ""}}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(DiagnosticsTest, ReadingDecodesBadBytesAndListsOnlyTheNineFiles) {
  fs::create_directories(dir() / "calls.log");
  write_bytes(dir() / "media.log", "ok \xff\xfe end \xe2\x82\n");
  write_bytes(dir() / "notes.txt", "not listed");
  EXPECT_EQ(files(), (json{{"media.log", "ok \xef\xbf\xbd\xef\xbf\xbd end \xef\xbf\xbd\n"}}));
}

TEST_F(DiagnosticsTest, ArgumentsOfTheWrongTypeAreRefusedBeforeAnyWork) {
  auto answer = commands_.call("append_diagnostic_log", {{"file", "calls.log"}, {"line", 5}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.is_string());
  EXPECT_FALSE(fs::exists(dir()));
}

}  // namespace
}  // namespace korvallin::commands
