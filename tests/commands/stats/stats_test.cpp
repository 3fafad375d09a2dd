#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <fstream>

#include "commands/diagnostics/commands_fixture.hpp"
#include "commands/stats.hpp"
#include "core/api/client.hpp"
#include "core/secure/token_store.hpp"

namespace korvallin::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandHarness;
using testing::TempDir;
using testing::write_bytes;

constexpr double kMiB = 1024.0 * 1024.0;

double proc_status_rss_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

TEST(ClientMemoryTest, FiguresAreInMebibytesAndPercentOfTheTotal) {
  const json figures = client_memory_figures(512ULL << 20, 16384ULL << 20);
  EXPECT_EQ(figures, (json{{"memory_mb", 512.0}, {"memory_total_mb", 16384.0}, {"memory_percent", 3.125}}));
  const json no_total = client_memory_figures(3ULL << 20, 0);
  EXPECT_EQ(no_total, (json{{"memory_mb", 3.0}, {"memory_total_mb", 0.0}, {"memory_percent", 0.0}}));
}

// The statistics commands on a fresh data directory; the server is never asked here.
class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = cache::LocalStore::open(dir_.path() / "data");
    ASSERT_TRUE(store) << store.error().display();
    store_.emplace(std::move(*store));
    auto tokens = open_token_store(dir_.path() / "data");
    ASSERT_TRUE(tokens) << tokens.error().display();
    client_ = api::new_api_client(commands_.loop(), "http://127.0.0.1:9", *tokens);
    register_stats(commands_.dispatcher(), *client_, *store_);
  }

  json usage(const char* command = "get_storage_usage") {
    auto answer = commands_.call(command);
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value;
  }
  std::uint64_t db_size() const { return fs::file_size(store_->db_path()); }

  TempDir dir_;
  testing::NoKeyringEnv no_keyring_{dir_.path()};
  testing::ScopedEnv config_home_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  std::optional<cache::LocalStore> store_;
  CommandHarness commands_;  // its loop outlives the client that runs on it
  std::shared_ptr<api::ApiClient> client_;
};

TEST_F(StatsTest, MemoryIsMeasuredForThisProcess) {
  const json figures = commands_.call("get_client_memory", {{"ignored", 1}}).value;

  struct sysinfo info {};
  ASSERT_EQ(sysinfo(&info), 0);
  EXPECT_DOUBLE_EQ(figures["memory_total_mb"].get<double>(), static_cast<double>(info.totalram) * info.mem_unit / kMiB);
  // Resident memory moves a little between the two readings.
  EXPECT_NEAR(figures["memory_mb"].get<double>(), proc_status_rss_mb(), 16.0);
  EXPECT_GT(figures["memory_mb"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(figures["memory_percent"].get<double>(),
                   figures["memory_mb"].get<double>() / figures["memory_total_mb"].get<double>() * 100.0);
}

TEST_F(StatsTest, CountsMediaFilesAtAnyDepthButNotLinksAndTheDatabaseFile) {
  const fs::path media = store_->media_dir();
  write_bytes(media / "top.bin", std::string(5, 'x'));
  fs::create_directories(media / "sub" / "deeper");
  write_bytes(media / "sub" / "ten.bin", std::string(10, 'x'));
  write_bytes(media / "sub" / "deeper" / "twenty.bin", std::string(20, 'x'));
  write_bytes(dir_.path() / "outside.bin", std::string(1000, 'x'));
  fs::create_symlink(dir_.path() / "outside.bin", media / "file-link");
  fs::create_directory_symlink(dir_.path(), media / "dir-link");

  const std::uint64_t db = db_size();
  EXPECT_EQ(usage().dump(), json({{"total_bytes", 35 + db}, {"media_bytes", 35}, {"local_data_bytes", db},
                                  {"files_count", 3}}).dump());
}

TEST_F(StatsTest, ClearingEmptiesTheMediaCacheAndAnswersTheNewFigures) {
  write_bytes(store_->media_dir() / "a.jpg", std::string(100, 'x'));
  fs::create_directories(store_->media_dir() / "sub");
  write_bytes(store_->media_dir() / "sub" / "b.jpg", std::string(50, 'x'));
  const json after = usage("clear_storage");
  EXPECT_EQ(after["media_bytes"], 0);
  EXPECT_EQ(after["files_count"], 0);
  EXPECT_EQ(after["local_data_bytes"], db_size());
  EXPECT_TRUE(fs::is_directory(store_->media_dir()));
  EXPECT_TRUE(fs::is_empty(store_->media_dir()));
}

TEST_F(StatsTest, AnUnreadableSubdirectoryIsAnErrorWithoutFigures) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  const fs::path locked = store_->media_dir() / "locked";
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0);
  auto answer = commands_.call("get_storage_usage");
  ::chmod(locked.c_str(), 0700);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value["kind"], "other");
}

}  // namespace
}  // namespace korvallin::commands
