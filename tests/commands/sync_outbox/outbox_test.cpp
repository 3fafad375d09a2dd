// The outbox commands: queueing, order, flushing with per-row failures, flushes that never overlap,
// and offline history pages.
#include <algorithm>
#include <future>

#include "sync_outbox_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using Ids = std::vector<std::string>;

class OutboxCommandsTest : public SyncOutboxTest {
 protected:
  void TearDown() override { clear_faults(); }

  json stored_copy(const std::string& id) const {
    return json::parse(sql_one("SELECT data FROM messages WHERE id = '" + id + "'"));
  }
};

TEST_F(OutboxCommandsTest, ReQueueingKeepsOneRowInItsPlaceAndRemovalKeepsTheCopy) {
  enqueue("late", "chat-a", "2024-01-02", "first");
  enqueue("early", "chat-a", "2024-01-01");
  ok("enqueue_outbox", {{"localId", "late"}, {"chatId", "chat-b"}, {"text", "second"}, {"replyToId", "m1"},
                        {"createdAt", "2024-09-09"}});
  EXPECT_EQ(ok("list_outbox"),
            json::parse(R"([
              {"local_id":"early","chat_id":"chat-a","text":"hi","reply_to_id":null,"created_at":"2024-01-01","status":"pending"},
              {"local_id":"late","chat_id":"chat-a","text":"second","reply_to_id":"m1","created_at":"2024-01-02","status":"pending"}])"));
  const auto copy = stored_copy("early");
  EXPECT_EQ(copy["sender_id"], "");
  EXPECT_EQ(copy["reply_to_id"], nullptr);
  EXPECT_EQ(sql_one("SELECT send_status FROM messages WHERE id = 'early'"), "pending");

  EXPECT_TRUE(ok("remove_outbox_item", {{"localId", "early"}}).is_null());
  EXPECT_TRUE(ok("remove_outbox_item", {{"localId", "unknown"}}).is_null());
  EXPECT_EQ(outbox(), Ids{"late=pending"});
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE id = 'early'"), "1");

  // Local-only: an empty chat id is queued (without a copy, a message needs a chat) for the server to judge.
  enqueue("no-chat", "", "2024-01-03");
  EXPECT_EQ(outbox(), (Ids{"late=pending", "no-chat=pending"}));
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE id = 'no-chat'"), "0");
  EXPECT_EQ(ok("get_local_messages", {{"chatId", ""}}), (json{{"messages", json::array()}, {"offline", true}}));
}

TEST_F(OutboxCommandsTest, FlushSendsOldestFirstWithTheLocalIdAndStoresTheServersCopy) {
  login();
  const auto chat = seed_group();
  enqueue("c", chat, "2024-01-03", "third");
  enqueue("a", chat, "2024-01-01", "first");
  enqueue("b", chat, "2024-01-02", "second");
  clear_log();

  const auto flushed = ok("flush_outbox");
  EXPECT_EQ(sent_ids(flushed), (Ids{"a", "b", "c"}));
  EXPECT_EQ(flushed["failed"], 0);
  EXPECT_EQ(posted_local_ids(), (Ids{"a", "b", "c"}));
  EXPECT_EQ(server().requests("/api/v1/chats")[0]["body"],
            (json{{"text", "first"}, {"reply_to_id", nullptr}, {"client_local_id", "a"}}));
  EXPECT_EQ(outbox(), Ids{});
  const auto server_copy = flushed["sent"][0]["message"];
  EXPECT_EQ(server_copy["local_id"], "a");
  EXPECT_EQ(server_copy["send_status"], "sent");
  EXPECT_EQ(stored_copy(server_copy["id"]), server_copy);
  // The server's message takes the place of the pending copy: each message is cached once.
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE id IN ('a', 'b', 'c')"), "0");
  EXPECT_EQ(server_local_ids(chat), (Ids{"a", "b", "c"}));

  EXPECT_EQ(ok("flush_outbox"), (json{{"sent", json::array()}, {"failed", 0}}));
}

// Rows 1 and 3 go to chat A, row 2 to chat B, whose sends meet the fault; then a flush without faults.
TEST_F(OutboxCommandsTest, AFailedRowIsRecordedAndTheNextFlushRetriesIt) {
  login();
  struct Case {
    const char* name;
    json fault;
    Ids sent, posted, left, resent;
  };
  const Case cases[] = {
      {"network", {{"mode", "drop"}, {"persist", true}}, {"1"}, {"1", "2"}, {"2=pending", "3=pending"}, {"2", "3"}},
      {"gateway down", {{"status", 503}}, {"1"}, {"1", "2"}, {"2=pending", "3=pending"}, {"2", "3"}},
      {"refused", {{"status", 403}}, {"1", "3"}, {"1", "2", "3"}, {"2=failed"}, {"2"}},
      {"accepted with an empty body", {{"status", 201}, {"body", ""}}, {"1", "2", "3"}, {"1", "2", "3"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chat_a = seed_group(), chat_b = seed_group();
    const std::string id = std::string(c.name) + "-";
    auto ids = [&id](const Ids& numbers) {
      Ids out;
      for (const auto& n : numbers) out.push_back(id + n);
      return out;
    };
    enqueue(id + "1", chat_a, "2024-01-01");
    enqueue(id + "2", chat_b, "2024-01-02");
    enqueue(id + "3", chat_a, "2024-01-03");
    auto fault = c.fault;
    fault["path"] = "/chats/" + chat_b + "/messages";
    server().post("fail", fault);
    clear_log();

    const auto flushed = ok("flush_outbox");
    EXPECT_EQ(sent_ids(flushed), ids(c.sent));
    EXPECT_EQ(flushed["failed"], c.sent.size() == 3 ? 0 : 1);
    // The transport tries a connection that died without a reply once more, with the same local id.
    auto posted = posted_local_ids();
    posted.erase(std::unique(posted.begin(), posted.end()), posted.end());
    EXPECT_EQ(posted, ids(c.posted));
    EXPECT_EQ(outbox(), ids(c.left));
    const bool refused = c.left == Ids{"2=failed"};
    EXPECT_EQ(sql_one("SELECT send_status FROM messages WHERE id = '" + id + "2'"), refused ? "failed" : "pending");
    EXPECT_NE(stored_copy(id + "2").contains("sender_id"), refused);  // the failed copy has none

    clear_faults();
    clear_log();
    const auto again = ok("flush_outbox");
    EXPECT_EQ(sent_ids(again), ids(c.resent));
    EXPECT_EQ(again["failed"], 0);
    EXPECT_EQ(posted_local_ids(), ids(c.resent));
    EXPECT_EQ(outbox(), Ids{});
  }
}

TEST_F(OutboxCommandsTest, WithoutASessionEveryRowFailsAndNothingIsSent) {
  enqueue("x", "chat-a", "2024-01-01");
  enqueue("y", "chat-b", "2024-01-02");
  clear_log();
  EXPECT_EQ(ok("flush_outbox"), (json{{"sent", json::array()}, {"failed", 2}}));
  EXPECT_EQ(outbox(), (Ids{"x=failed", "y=failed"}));
  EXPECT_EQ(sql("SELECT send_status FROM messages ORDER BY id"), (Ids{"failed", "failed"}));
  EXPECT_EQ(server().requests("/api/v1").size(), 0u);
}

TEST_F(OutboxCommandsTest, OverlappingFlushesSendEachRowOnce) {
  login();
  const auto chat = seed_group();
  Ids queued;
  for (int i = 0; i < 4; ++i) {
    queued.push_back("row" + std::to_string(i));
    enqueue(queued.back(), chat, "2024-01-0" + std::to_string(i + 1));
  }
  // Slow replies keep the first flush running while the second one starts.
  server().post("delay", {{"path", "/chats/*"}, {"method", "POST"}, {"ms", 100}, {"persist", true}});
  clear_log();
  auto first = std::async(std::launch::async, [this] { return ok("flush_outbox"); });
  auto second = std::async(std::launch::async, [this] { return ok("flush_outbox"); });
  auto sent = sent_ids(first.get());
  const auto more = sent_ids(second.get());
  sent.insert(sent.end(), more.begin(), more.end());
  std::sort(sent.begin(), sent.end());

  EXPECT_EQ(sent, queued);
  auto posted = posted_local_ids();
  std::sort(posted.begin(), posted.end());
  EXPECT_EQ(posted, queued);
  EXPECT_EQ(outbox(), Ids{});
}

TEST_F(OutboxCommandsTest, LocalMessagesArePagedFromTheStore) {
  login();
  Ids texts;
  for (int i = 0; i < 250; ++i) texts.push_back("m" + std::to_string(i));
  const auto chat = seed_group(texts);
  ok("full_sync");

  struct Case { const char* name; json limit; std::size_t size; };
  const Case cases[] = {{"absent", nullptr, 50}, {"zero", 0, 1}, {"seven", 7, 7}, {"above the cap", 500, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json args = {{"chatId", chat}};
    if (!c.limit.is_null()) args["limit"] = c.limit;
    const auto page = ok("get_local_messages", args);
    EXPECT_EQ(page["offline"], true);
    ASSERT_EQ(page["messages"].size(), c.size);
    EXPECT_EQ(page["messages"].front()["text"], texts[250 - c.size]);  // the newest page, oldest first
    EXPECT_EQ(page["messages"].back()["text"], "m249");
  }
  EXPECT_EQ(ok("get_local_messages", {{"chatId", "no-such-chat"}}),
            (json{{"messages", json::array()}, {"offline", true}}));
  EXPECT_FALSE(call("get_local_messages", {{"chatId", chat}, {"limit", -1}}).ok);

  // Queued copies sharing one timestamp: walking back page by page meets each exactly once.
  Ids queued;
  for (int i = 0; i < 5; ++i) {
    queued.push_back("same" + std::to_string(i));
    enqueue(queued.back(), "offline-chat", "2024-01-01T00:00:00Z");
  }
  Ids walked;
  json args = {{"chatId", "offline-chat"}, {"limit", 2}};
  for (int pages = 0; pages < 5; ++pages) {
    const auto page = ok("get_local_messages", args)["messages"];
    if (page.empty()) break;
    for (auto it = page.rbegin(); it != page.rend(); ++it) walked.push_back((*it)["id"]);
    args["before"] = page.front()["id"];
  }
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, queued);
}

}  // namespace
}  // namespace korvallin::testing
