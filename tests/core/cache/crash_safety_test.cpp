// A writer killed in the middle of its writes (sync replies, the clearing for another account) leaves
// each of them whole or not begun, and an intact file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "store_fixture.hpp"

namespace korvallin::cache::testing {
namespace {

using nlohmann::json;

constexpr int kMessagesPerReply = 2000;

json numbered_reply(int n) {
  json reply = {{"cursor", "c" + std::to_string(n)}, {"chats", json::array({{{"id", "chat"}}})}, {"messages", json::array()}};
  for (int i = 0; i < kMessagesPerReply; ++i) {
    const std::string id = "r" + std::to_string(n) + "-m" + std::to_string(i);
    reply["messages"].push_back({{"id", id}, {"chat_id", "chat"}, {"created_at", id}});
  }
  return reply;
}

// Child: stores replies 1, 2, 3, ... and reports each commit with one byte on the pipe, until killed.
[[noreturn]] void write_replies_forever(const fs::path& dir, int report_fd) {
  auto store = LocalStore::open(dir);
  for (int n = 1; store; ++n) {
    if (!store->store_sync_reply(store->generation(), numbered_reply(n))) break;
    if (write(report_fd, "x", 1) != 1) break;
  }
  _exit(1);
}

// Kills and reaps the writer on every path out of the test.
struct ChildWriter {
  pid_t pid;
  ~ChildWriter() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST_F(LocalStoreTest, KilledSyncWriterLeavesWholeRepliesOnly) {
  store_.reset();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ChildWriter child{fork()};
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    close(fds[0]);
    write_replies_forever(dir_, fds[1]);
  }
  close(fds[1]);
  for (int committed = 0; committed < 3; ++committed) {
    char report = 0;
    ASSERT_EQ(read(fds[0], &report, 1), 1);
  }
  // A rollback journal on disk means a write is under way: let it run a little, then kill it halfway.
  for (long spins = 0; spins < 100'000'000 && !fs::exists(dir_ / "cache.db-journal"); ++spins) {
    std::this_thread::yield();
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
  kill(child.pid, SIGKILL);
  int status = 0;
  waitpid(std::exchange(child.pid, 0), &status, 0);
  close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status));

  reopen();
  expect_intact();
  const std::string cursor = store().kv_get_text("sync_cursor").value().value_or("");
  ASSERT_TRUE(cursor.starts_with("c")) << cursor;
  const int replies = std::stoi(cursor.substr(1));
  EXPECT_GE(replies, 3);
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), std::to_string(replies * kMessagesPerReply));
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE id LIKE 'r" + std::to_string(replies + 1) + "-%'"), "0");
}

// The kernel ends the child once its journal passes `cap` bytes: a kill at a point the test chooses, in the
// middle of the clearing's biggest deletion, with no code of the store's own run after it.
[[noreturn]] void hold_for_user_capped(const fs::path& dir, rlim_t cap) {
  auto store = LocalStore::open(dir);
  if (!store) _exit(1);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(SIGXFSZ, SIG_DFL);  // another test of this process may have ignored it
  const rlimit capped{cap, cap};
  setrlimit(RLIMIT_FSIZE, &capped);
  (void)store->hold_for_user("u2", std::nullopt);
  _exit(0);
}

TEST_F(LocalStoreTest, AClearingForAnotherAccountKilledHalfwayLeavesTheEarlierStoreWhole) {
  ASSERT_TRUE(store().hold_for_user("u1", std::nullopt));
  ASSERT_TRUE(store().kv_put(gen(), "profile", json{{"id", "u1"}}));
  ASSERT_TRUE(store().upsert_outbox_item(gen(), {"l1", "chat", "hi", std::nullopt, "t1"}));
  json reply = {{"cursor", "c1"}, {"chats", json::array({{{"id", "chat"}}})}, {"messages", json::array()}};
  for (int i = 0; i < kMessagesPerReply; ++i) {
    reply["messages"].push_back({{"id", "m" + std::to_string(i)}, {"chat_id", "chat"}, {"created_at", "t"},
                                 {"text", std::string(1000, 'x')}});
  }
  ASSERT_TRUE(store().store_sync_reply(gen(), reply));
  // kv, outbox, users, chat summaries, messages and the owner's record.
  const std::string whole = "3|1|0|1|2000|u1", emptied = "0|0|0|0|0|u2";
  const auto state = [this] {
    return sql_one("SELECT (SELECT count(*) FROM kv) || '|' || (SELECT count(*) FROM outbox) || '|' || "
                   "(SELECT count(*) FROM users) || '|' || (SELECT count(*) FROM chat_summaries) || '|' || "
                   "(SELECT count(*) FROM messages) || '|' || (SELECT value FROM schema_meta WHERE key = 'user_id')");
  };
  ASSERT_EQ(state(), whole);
  store_.reset();

  ChildWriter child{fork()};
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) hold_for_user_capped(dir_, fs::file_size(db()) / 2);
  int status = 0;
  waitpid(std::exchange(child.pid, 0), &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the clearing ended before the cap: " << status;

  reopen();
  expect_intact();
  EXPECT_EQ(state(), whole);
  ASSERT_TRUE(store().hold_for_user("u2", std::nullopt));
  EXPECT_EQ(state(), emptied);
}

}  // namespace
}  // namespace korvallin::cache::testing
