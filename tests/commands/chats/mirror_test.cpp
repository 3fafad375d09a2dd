// What the commands leave in the local store: the server's replies mirrored after success,
// nothing from a failed or malformed reply, and the "cache" answer when a write fails.
#include "chat_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

class ChatMirrorTest : public ChatCommandsTest {};

TEST_F(ChatMirrorTest, ListAndChatRepliesAreCached) {
  const auto chat = new_group();
  const auto list = ok("list_chats");
  ASSERT_EQ(list["chats"].size(), 1u);
  EXPECT_EQ(json::parse(sql_one("SELECT value FROM kv WHERE key = 'chats'")), list);
  EXPECT_EQ(sql_one("SELECT id FROM chat_summaries"), chat);
  EXPECT_EQ(sql_one("SELECT count(*) FROM users WHERE id = '" + bob_id_ + "'"), "1");

  const auto prefs = ok("update_chat_preferences", {{"id", chat}, {"archived", true}});
  EXPECT_TRUE(prefs["archived_at"].is_string());
  EXPECT_EQ(json::parse(sql_one("SELECT data FROM chat_summaries"))["archived_at"], prefs["archived_at"]);
}

TEST_F(ChatMirrorTest, CreatedMessagesAreStoredAsSent) {
  const auto chat = new_group();
  const auto other = new_group("Other");
  const auto sent = ok("send_message", {{"chatId", chat}, {"text", "hello"}, {"clientLocalId", "local:1"}});
  EXPECT_EQ(sql_one("SELECT id, local_id, send_status FROM messages"),
            sent["id"].get<std::string>() + "|local:1|sent");

  const auto forwarded = ok("forward_message", {{"messageId", sent["id"]}, {"chatIds", json::array({other})},
                                                {"text", "look"}, {"hideSender", true}});
  ASSERT_EQ(forwarded["messages"].size(), 2u);
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE chat_id = '" + other + "' AND send_status = 'sent'"), "2");

  const auto comment = ok("send_message_comment", {{"messageId", sent["id"]}, {"text", "note"}});
  EXPECT_EQ(sql_one("SELECT send_status FROM messages WHERE id = '" + comment["id"].get<std::string>() + "'"), "sent");

  const auto poll = ok("create_poll", {{"chatId", chat}, {"question", "Q"}, {"options", json::array({"a", "b"})}});
  const auto voted = ok("vote_poll", {{"messageId", poll["id"]}, {"optionIds", json::array({"o1"})}});
  const auto stored = json::parse(sql_one("SELECT data FROM messages WHERE id = '" + poll["id"].get<std::string>() + "'"));
  EXPECT_EQ(stored["poll"]["total_votes"], 1);
  EXPECT_EQ(stored, voted);
}

TEST_F(ChatMirrorTest, ReactionsAndEditsReplaceTheCachedCopyAndTheChatsPreview) {
  const auto chat = new_group();
  const auto id = send(chat, "hello");
  ok("list_chats");
  const auto row = [&] { return json::parse(sql_one("SELECT data FROM messages WHERE id = '" + id + "'")); };
  const auto preview = [&] { return json::parse(sql_one("SELECT data FROM chat_summaries"))["last_message"]["text"]; };
  ok("set_message_reaction", {{"messageId", id}, {"emoji", "👍"}});
  EXPECT_EQ(row()["reactions"], (json::array({{{"count", 1}, {"emoji", "👍"}, {"mine", true}}})));
  EXPECT_EQ(ok("edit_message", {{"id", id}, {"text", "edited"}})["text"], "edited");
  EXPECT_EQ(row()["text"], "edited");
  EXPECT_EQ(preview(), "edited");
  const auto later = send(chat, "later");
  EXPECT_EQ(preview(), "later");
  EXPECT_EQ(json::parse(sql_one("SELECT data FROM chat_summaries"))["last_message"]["id"], later);
}

TEST_F(ChatMirrorTest, DeletedMessagesStayOutOfTheCachedHistoryAndPreview) {
  const auto chat = new_group();
  const auto first = send(chat, "first");
  const auto second = send(chat, "second");
  const auto third = send(chat, "third");
  ok("list_chats");
  const auto preview = [&] { return json::parse(sql_one("SELECT data FROM chat_summaries"))["last_message"]["text"]; };

  // For everyone, then for me only: the server keeps the second, so its history pages still hold it.
  ok("delete_message", {{"id", third}});
  EXPECT_EQ(preview(), "second");
  ok("forget_local_message", {{"chatId", chat}, {"id", second}});
  EXPECT_EQ(preview(), "first");
  ok("list_messages", {{"chatId", chat}});
  ok("list_chats");
  EXPECT_EQ(preview(), "first");

  go_offline();
  const auto page = ok("list_messages", {{"chatId", chat}});
  ASSERT_EQ(page["messages"].size(), 1u);
  EXPECT_EQ(page["messages"][0]["id"], first);
  go_online();

  // Local-only: plain text ids, an empty one changes nothing.
  ok("forget_local_message", {{"chatId", ""}, {"id", ""}});
  EXPECT_EQ(sql_one("SELECT count(*) FROM deleted_messages"), "2");
}

TEST_F(ChatMirrorTest, HistoryPagesAreStoredWithTheirOwnStatus) {
  const auto chat = new_group();
  for (const char* text : {"one", "two"}) send(chat, text);
  sql("DELETE FROM messages");
  fail_next("/chats/*", {{"status", 200},
                         {"body", {{"messages", json::array({{{"id", "m1"}, {"chat_id", chat}, {"send_status", "read"}},
                                                             {{"id", "m2"}, {"chat_id", chat}},
                                                             {{"chat_id", chat}}})}}}});
  ok("list_messages", {{"chatId", chat}});
  EXPECT_EQ(cache::testing::query(store_->db_path(), "SELECT id, send_status FROM messages ORDER BY id"),
            (std::vector<std::string>{"m1|read", "m2|sent"}));
  EXPECT_EQ(ok("list_messages", {{"chatId", chat}})["messages"].size(), 2u);
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "4");
}

TEST_F(ChatMirrorTest, DeletedMessagesLeaveTheStoreAlsoWhenTheServerNoLongerKnowsThem) {
  const auto chat = new_group();
  struct Case { const char* name; json fault; const char* want; bool row_kept; };
  const Case cases[] = {
      {"deleted", nullptr, "null", false},
      {"404 with any code", {{"status", 404}, {"body", {{"error", {{"code", "gone"}, {"message", "x"}}}}}}, "null", false},
      {"400 not_found", {{"status", 400}, {"body", {{"error", {{"code", "not_found"}, {"message", "x"}}}}}}, "null", false},
      {"403 refused", {{"status", 403}, {"body", {{"error", {{"code", "forbidden"}, {"message", "x"}}}}}}, "api 403 forbidden", true},
      // A dropped reused connection is retried once by the HTTP client, so the drop persists.
      {"network", {{"mode", "drop"}, {"persist", true}}, "network", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = send(chat, c.name);
    if (!c.fault.is_null()) fail_next("/messages/*", c.fault);
    EXPECT_EQ(outcome(call("delete_message", {{"id", id}})), c.want);
    go_online();
    EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE id = '" + id + "'"), c.row_kept ? "1" : "0");
  }
}

TEST_F(ChatMirrorTest, FailedOrMalformedRepliesStoreNothing) {
  const auto chat = new_group();
  struct Case { const char* name; const char* command; json args; json fault; const char* want; };
  const Case cases[] = {
      {"html page", "send_message", {{"chatId", chat}, {"text", "t"}}, {{"status", 200}, {"body", "<html>x</html>"}},
       "serialization"},
      {"server error", "send_message", {{"chatId", chat}, {"text", "t"}}, {{"status", 500}}, "api 500 injected"},
      {"no id", "send_message", {{"chatId", chat}, {"text", "t"}}, {{"status", 201}, {"body", {{"chat_id", chat}}}}, ""},
      {"truncated list", "list_chats", json::object(), {{"mode", "truncate"}}, "network"},
      {"unknown chat", "send_message", {{"chatId", "no-such-chat"}, {"text", "t"}}, nullptr, "api 404 chat_not_found"},
      {"oversized text", "send_message", {{"chatId", chat}, {"text", std::string(5000, 'x')}}, nullptr,
       "api 413 text_too_long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.fault.is_null()) fail_next("*", c.fault);
    if (*c.want == '\0') ok(c.command, c.args);
    else EXPECT_EQ(error_of(c.command, c.args), c.want);
  }
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "0");
  EXPECT_EQ(sql_one("SELECT count(*) FROM kv WHERE key = 'chats'"), "0");
}

TEST_F(ChatMirrorTest, AFailedLocalWriteIsAnsweredAsCacheAlthoughTheServerActed) {
  const auto chat = new_group();
  sql("CREATE TRIGGER no_messages BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'read only'); END;"
      "CREATE TRIGGER no_summaries BEFORE INSERT ON chat_summaries BEGIN SELECT RAISE(ABORT, 'read only'); END;"
      "CREATE TRIGGER no_drafts BEFORE INSERT ON drafts BEGIN SELECT RAISE(ABORT, 'read only'); END;");
  EXPECT_EQ(error_of("send_message", {{"chatId", chat}, {"text", "kept"}}), "cache");
  EXPECT_EQ(error_of("get_chat", {{"id", chat}}), "cache");

  clear_sent();
  EXPECT_EQ(error_of("save_draft", {{"chatId", chat}, {"text", "draft"}}), "cache");
  EXPECT_TRUE(sent_since_clear().empty());

  sql("DROP TRIGGER no_messages;");
  const auto page = ok("list_messages", {{"chatId", chat}});
  ASSERT_EQ(page["messages"].size(), 1u);
  EXPECT_EQ(page["messages"][0]["text"], "kept");
}

TEST_F(ChatMirrorTest, SecretChatTextIsNeitherStoredNorSentAsADraft) {
  sql(R"(INSERT INTO chat_summaries (id, data) VALUES ('s1', '{"chat":{"id":"s1","type":"secret"}}');)");
  clear_sent();
  EXPECT_EQ(error_of("save_draft", {{"chatId", "s1"}, {"text", "тайна"}}), "other");
  EXPECT_TRUE(sent_since_clear().empty());
  EXPECT_EQ(sql_one("SELECT count(*) FROM drafts"), "0");

  // Clearing carries no text: it is stored and sent (this server knows no such chat).
  EXPECT_EQ(error_of("save_draft", {{"chatId", "s1"}, {"text", ""}}), "api 404 chat_not_found");
  EXPECT_EQ(sql_one("SELECT text FROM drafts WHERE chat_id = 's1'"), "");
  ASSERT_EQ(sent_since_clear().size(), 1u);
}

}  // namespace
}  // namespace korvallin::testing
