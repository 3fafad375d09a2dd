// The outbox table: order, re-queueing, statuses, removal, and queued items under a full disk.
#include <signal.h>
#include <sys/resource.h>

#include "store_fixture.hpp"

namespace korvallin::cache::testing {
namespace {

OutboxItem item(std::string local_id, std::string created_at, std::string text = "hi",
                std::optional<std::string> reply_to_id = std::nullopt) {
  return {std::move(local_id), "chat-1", std::move(text), std::move(reply_to_id), std::move(created_at)};
}

std::vector<std::string> listed(const LocalStore& store) {
  std::vector<std::string> rows;
  const auto items = store.list_outbox_items().value();
  for (const OutboxItem& i : items) rows.push_back(i.to_json().dump());
  return rows;
}

TEST_F(LocalStoreTest, OutboxListsOldestFirstInItsOwnMemberOrder) {
  EXPECT_EQ(listed(store()), std::vector<std::string>{});
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("l3", "2024-01-03")));
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("l2", "2024-01-02", "yo", "m9")));
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("b-same", "2024-01-01")));
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("a-same", "2024-01-01")));

  EXPECT_EQ(listed(store()),
            (std::vector<std::string>{
                R"({"local_id":"b-same","chat_id":"chat-1","text":"hi","reply_to_id":null,"created_at":"2024-01-01","status":"pending"})",
                R"({"local_id":"a-same","chat_id":"chat-1","text":"hi","reply_to_id":null,"created_at":"2024-01-01","status":"pending"})",
                R"({"local_id":"l2","chat_id":"chat-1","text":"yo","reply_to_id":"m9","created_at":"2024-01-02","status":"pending"})",
                R"({"local_id":"l3","chat_id":"chat-1","text":"hi","reply_to_id":null,"created_at":"2024-01-03","status":"pending"})",
            }));
  EXPECT_EQ(sql_one("SELECT reply_to_id FROM outbox WHERE local_id = 'l3'"), "<null>");
}

TEST_F(LocalStoreTest, RequeueKeepsChatAndPlaceButTakesTextReplyAndStatus) {
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("l1", "2024-01-01", "first", "r1")));
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("l2", "2024-01-02")));
  ASSERT_TRUE(store().set_outbox_status(gen(), "l1", kOutboxFailed));

  OutboxItem again{"l1", "chat-2", "second", std::nullopt, "2024-09-09"};
  ASSERT_TRUE(store().upsert_outbox_item(gen(), again));
  const auto items = store().list_outbox_items().value();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].to_json().dump(),
            R"({"local_id":"l1","chat_id":"chat-1","text":"second","reply_to_id":null,"created_at":"2024-01-01","status":"pending"})");
}

TEST_F(LocalStoreTest, OutboxStatusChangesAndRemoval) {
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("l1", "t1")));
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("l2", "t2")));

  ASSERT_TRUE(store().set_outbox_status(gen(), "l1", kOutboxSending));
  ASSERT_TRUE(store().set_outbox_status(gen(), "l2", kOutboxFailed));
  ASSERT_TRUE(store().set_outbox_status(gen(), "unknown", kOutboxFailed));
  EXPECT_EQ(sql("SELECT local_id || '=' || status FROM outbox ORDER BY local_id"),
            (std::vector<std::string>{"l1=sending", "l2=failed"}));

  ASSERT_TRUE(store().delete_outbox_item("l1"));
  ASSERT_TRUE(store().delete_outbox_item("unknown"));
  EXPECT_EQ(sql("SELECT local_id FROM outbox"), std::vector<std::string>{"l2"});

  reopen();  // queued items outlive the process
  EXPECT_EQ(sql("SELECT local_id || '=' || status FROM outbox"), std::vector<std::string>{"l2=failed"});
}

// Caps the size any file of this process may grow to, as a full disk would.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);  // writes past the cap fail with EFBIG instead of ending the process
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit capped = saved_;
    capped.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &capped);
  }
  ~FileSizeCap() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(LocalStoreTest, FullDiskLosesNoQueuedItem) {
  ASSERT_TRUE(store().upsert_outbox_item(gen(), item("before", "t0")));
  std::vector<std::string> committed = {"before"};
  bool refused = false;
  {
    FileSizeCap cap(fs::file_size(db()) + 4 * 4096);
    for (int i = 0; i < 200 && !refused; ++i) {
      const std::string id = "l" + std::to_string(1000 + i);
      auto queued = store().upsert_outbox_item(gen(), item(id, "t" + std::to_string(1000 + i), std::string(900, 'x')));
      if (queued) {
        committed.push_back(id);
      } else {
        EXPECT_TRUE(queued.error().is<CacheError>()) << queued.error().display();
        refused = true;
      }
    }
  }
  ASSERT_TRUE(refused) << "the cap never filled the database";

  reopen();
  std::vector<std::string> stored;
  const auto items = store().list_outbox_items().value();
  for (const OutboxItem& i : items) stored.push_back(i.local_id);
  EXPECT_EQ(stored, committed);
  expect_intact();
}

}  // namespace
}  // namespace korvallin::cache::testing
