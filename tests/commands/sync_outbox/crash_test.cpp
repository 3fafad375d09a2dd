// The headless runner killed with SIGKILL in the middle of a full sync and of a flush, then the host
// started again on the same files: nothing lost, nothing sent twice, the database intact.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include "shell/desktop_harness.hpp"
#include "sync_outbox_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const json kBench = {{"username", "bench"}, {"password", "bench12345"}};

class CrashTest : public SyncOutboxTest {
 protected:
  void TearDown() override { clear_faults(); }

  // korvallin-cli running one command on this test's data directory; the in-process host lets go first.
  Child start_cli(const std::string& command) {
    handler_ = nullptr;
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Child child({KORVALLIN_CLI, "--data-dir", data_dir().string(), command}, {}, quiet);
    ::close(quiet);
    EXPECT_TRUE(child.started());
    return child;
  }

  static void kill_now(Child& child) {
    ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(child.wait(30s), 128 + SIGKILL) << "the runner ended before it was killed";
  }

  // Polls `done` while the runner lives; false when it ended first.
  template <typename Done>
  static bool while_running(Child& child, Done done) {
    while (!done()) {
      if (child.wait(0ms)) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // "chats|messages|cursors" of the store.
  std::string sync_state() const {
    return sql_one("SELECT (SELECT count(*) FROM chat_summaries) || '|' || (SELECT count(*) FROM messages) || '|' || "
                   "(SELECT count(*) FROM kv WHERE key = 'sync_cursor')");
  }
  void expect_intact() const { EXPECT_EQ(sql_one("PRAGMA integrity_check"), "ok"); }
};

TEST_F(CrashTest, AKilledSyncLeavesNothingOrTheWholeReplyAndTheNextSyncCompletes) {
  server().post("seed", {{"preset", "large"}});
  login(kBench);
  const std::string nothing = "0|0|0", everything = "1000|20000|1";
  const auto sync_was_asked = [] { return !server().requests("/api/v1/sync").empty(); };

  {
    SCOPED_TRACE("killed while the server holds the reply back");
    server().post("delay", {{"path", "/sync"}, {"ms", 5000}});
    clear_log();
    auto child = start_cli("full_sync");
    ASSERT_TRUE(while_running(child, sync_was_asked));
    kill_now(child);
    expect_intact();
    EXPECT_EQ(sync_state(), nothing);
  }
  {
    SCOPED_TRACE("killed while the reply is being written");
    clear_faults();
    clear_log();
    auto child = start_cli("full_sync");
    const auto journal = data_dir() / "cache.db-journal";
    ASSERT_TRUE(while_running(child, sync_was_asked));
    ASSERT_TRUE(while_running(child, [&] { return fs::exists(journal); }));
    kill_now(child);
    expect_intact();
    EXPECT_THAT(sync_state(), ::testing::AnyOf(nothing, everything));
  }

  restart();
  ok("full_sync");
  EXPECT_EQ(sync_state(), everything);
  expect_intact();
}

TEST_F(CrashTest, AKilledFlushIsFinishedByTheNextOneWithOneMessagePerLocalId) {
  login();
  const auto chat = seed_group();
  std::vector<std::string> queued;
  for (int i = 1; i <= 6; ++i) {
    queued.push_back("crash" + std::to_string(i));
    enqueue(queued.back(), chat, "2024-01-0" + std::to_string(i));
  }
  // Each send waits on the server, so the kill lands while a row is in flight.
  server().post("delay", {{"path", "/chats/*"}, {"method", "POST"}, {"ms", 1000}, {"persist", true}});
  clear_log();
  auto child = start_cli("flush_outbox");
  ASSERT_TRUE(while_running(child, [] { return posted_local_ids().size() >= 3; }));
  kill_now(child);
  const auto posted_before = posted_local_ids();

  restart();
  expect_intact();
  const auto left = ok("list_outbox");
  ASSERT_GT(left.size(), 0u);
  ASSERT_LT(left.size(), queued.size());
  // Rows already answered are gone; the one in flight says "sending"; the rest never left.
  const std::size_t done = queued.size() - left.size();
  EXPECT_EQ(std::vector(posted_before.begin(), posted_before.begin() + static_cast<long>(done)),
            std::vector(queued.begin(), queued.begin() + static_cast<long>(done)));
  std::vector<std::string> left_ids;
  for (const auto& row : left) left_ids.push_back(row["local_id"]);
  EXPECT_EQ(left_ids, std::vector(queued.begin() + static_cast<long>(done), queued.end()));
  EXPECT_EQ(left[0]["status"], posted_before.size() > done ? "sending" : "pending");

  clear_faults();
  clear_log();
  const auto flushed = ok("flush_outbox");
  EXPECT_EQ(sent_ids(flushed), left_ids);
  EXPECT_EQ(flushed["failed"], 0);
  EXPECT_EQ(posted_local_ids(), left_ids);
  EXPECT_EQ(outbox(), std::vector<std::string>{});
  EXPECT_EQ(server_local_ids(chat), queued);
}

}  // namespace
}  // namespace korvallin::testing
