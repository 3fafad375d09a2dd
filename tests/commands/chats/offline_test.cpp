// Offline answers: only a transport failure falls back to the store, and only for the chat
// list, a single chat, a history page and a draft; a server error is answered as it is.
#include "chat_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

class ChatOfflineTest : public ChatCommandsTest {
 protected:
  void TearDown() override { go_online(); }
};

TEST_F(ChatOfflineTest, TheChatListFallsBackToSummariesThenToTheLastReply) {
  go_offline();
  EXPECT_EQ(error_of("list_chats"), "network");
  EXPECT_EQ(ok("list_chats_cached"), (json{{"chats", json::array()}, {"cached", true}}));

  const json last_reply = {{"chats", "not a list"}, {"next", 1}};
  ASSERT_TRUE(store_->kv_put(store_->generation(), "chats", last_reply));
  EXPECT_EQ(ok("list_chats"), last_reply);

  go_online();
  const auto chat = new_group();
  new_group("Older");
  ok("list_chats");
  // A summary without an ordering time sorts last.
  ASSERT_TRUE(store_->upsert_chat_summary(store_->generation(), {{"id", "undated"}}));
  go_offline();
  const auto offline = ok("list_chats");
  EXPECT_EQ(offline["offline"], true);
  ASSERT_EQ(offline["chats"].size(), 3u);
  EXPECT_EQ(offline["chats"][2]["id"], "undated");
  EXPECT_EQ(ok("list_chats_cached")["chats"], offline["chats"]);
  EXPECT_EQ(ok("get_chat", {{"id", chat}})["chat"]["id"], chat);
  EXPECT_EQ(error_of("get_chat", {{"id", "never-cached"}}), "network");
}

// A chat deleted while this host was not listening: the next whole list takes it out of the cache, so an
// offline start no longer shows it.
TEST_F(ChatOfflineTest, AChatTheNextListNoLongerNamesIsNotShownOffline) {
  const auto kept = new_group("Kept");
  const auto deleted = new_group("Deleted");
  send(deleted, "hello");
  ok("list_chats");
  ok("delete_chat", {{"id", deleted}});
  ok("list_chats");
  go_offline();
  const auto offline = ok("list_chats");
  ASSERT_EQ(offline["chats"].size(), 1u);
  EXPECT_EQ(offline["chats"][0]["chat"]["id"], kept);
  EXPECT_EQ(error_of("get_chat", {{"id", deleted}}), "network");
}

TEST_F(ChatOfflineTest, OnlyANetworkFailureIsAnsweredFromTheStore) {
  const auto chat = new_group();
  send(chat, "hello");
  ok("list_chats");
  ok("get_chat", {{"id", chat}});
  struct Case { const char* name; json fault; const char* want; };
  const Case cases[] = {
      {"500", {{"status", 500}}, "api 500 injected"},
      {"404", {{"status", 404}}, "api 404 injected"},
      {"not json", {{"status", 200}, {"body", "<html/>"}}, "serialization"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* command : {"list_chats", "get_chat", "list_messages", "save_draft"}) {
      SCOPED_TRACE(command);
      fail_next("*", c.fault);
      EXPECT_EQ(error_of(command, {{"id", chat}, {"chatId", chat}, {"text", "t"}}), c.want);
    }
  }
}

TEST_F(ChatOfflineTest, HistoryIsPagedFromTheStoreWhileOffline) {
  const auto chat = new_group();
  std::vector<std::string> ids;
  for (const char* text : {"one", "two", "three"}) ids.push_back(send(chat, text));
  go_offline();
  const auto page = ok("list_messages", {{"chatId", chat}, {"before", ids[2]}, {"limit", 1}});
  EXPECT_EQ(page, (json{{"messages", json::array({json::parse(sql_one("SELECT data FROM messages WHERE id = '" + ids[1] + "'"))})},
                        {"offline", true}}));
  EXPECT_EQ(ok("list_messages", {{"chatId", chat}})["messages"].size(), 3u);
  EXPECT_EQ(error_of("list_messages", {{"chatId", chat}, {"before", "unknown"}}), "network");
  EXPECT_EQ(error_of("list_messages", {{"chatId", chat}, {"before", ""}}), "network");
}

TEST_F(ChatOfflineTest, ADraftIsKeptAndAnsweredWhileOffline) {
  const auto chat = new_group();
  go_offline();
  EXPECT_EQ(ok("save_draft", {{"chatId", chat}, {"text", "later"}}),
            (json{{"chat_id", chat}, {"text", "later"}, {"updated_at", ""}}));
  EXPECT_EQ(sql_one("SELECT chat_id, text, updated_at FROM drafts"), chat + "|later|");
  EXPECT_EQ(error_of("delete_draft", {{"chatId", chat}}), "network");
  EXPECT_EQ(sql_one("SELECT text FROM drafts"), "later");

  go_online();
  fail_next("*", {{"status", 500}});
  EXPECT_EQ(error_of("save_draft", {{"chatId", chat}, {"text", "refused"}}), "api 500 injected");
  EXPECT_EQ(sql_one("SELECT text FROM drafts"), "refused");
}

TEST_F(ChatOfflineTest, CommandsWithoutAnOfflineAnswerReportTheNetwork) {
  const auto chat = new_group();
  const auto id = send(chat, "hello");
  go_offline();
  const json args = {{"chatId", chat}, {"id", chat}, {"messageId", id}, {"text", "t"}, {"emoji", "x"}};
  for (const char* command : {"send_message", "get_chat_settings", "edit_message", "set_message_reaction",
                              "list_pinned_messages", "chat_members", "join_chat"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(error_of(command, args), "network");
  }
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "1");
}

}  // namespace
}  // namespace korvallin::testing
