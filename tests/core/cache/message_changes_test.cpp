// Single-message changes on the real file: deletions with tombstones that no late copy undoes, edits,
// new messages and reads, and the chat summary's last message and unread count following each.
#include "core/cache/server_events.hpp"
#include "store_fixture.hpp"

namespace korvallin::cache::testing {
namespace {

using nlohmann::json;

json message(const std::string& id, const std::string& at, const std::string& sender = "peer",
             const std::string& text = "text") {
  return {{"id", id}, {"chat_id", "c1"}, {"sender_id", sender}, {"text", text}, {"created_at", at}, {"is_read", false}};
}

json event(const std::string& type, const json& payload) { return {{"type", type}, {"payload", payload}}; }

class MessageChangesTest : public LocalStoreTest {
 protected:
  // Chat c1 holds m1 and m2 of the peer, both unread, m2 the last; the user is "me".
  void SetUp() override {
    LocalStoreTest::SetUp();
    ASSERT_TRUE(store().kv_put(gen(), "profile", {{"id", "me"}}));
    for (const auto& m : {message("m1", "2026-01-01T10:00:00Z"), message("m2", "2026-01-01T10:01:00Z")}) {
      ASSERT_TRUE(store().upsert_message(gen(), m));
    }
    ASSERT_TRUE(store().upsert_chat_summary(
        gen(), {{"chat", {{"id", "c1"}}}, {"last_message", message("m2", "2026-01-01T10:01:00Z")}, {"unread_count", 2}}));
  }

  std::vector<std::string> cached_ids() {
    std::vector<std::string> ids;
    const auto page = store().list_cached_messages("c1", std::nullopt, 50).value();
    for (const auto& m : page) ids.push_back(m["id"]);
    return ids;
  }
  json summary() { return store().get_chat_summary("c1").value().value_or(json()); }
  json last_id() { return summary().value("last_message", json::object()).value("id", json()); }
  void apply(const json& e) { ASSERT_TRUE(apply_server_event(store(), e)) << e.dump(); }
};

TEST_F(MessageChangesTest, ADeletedMessageNeverComesBackFromALateCopy) {
  apply(event("message.deleted", {{"id", "m2"}, {"chat_id", "c1"}}));
  EXPECT_EQ(cached_ids(), std::vector<std::string>{"m1"});
  EXPECT_EQ(last_id(), "m1");
  EXPECT_EQ(summary()["unread_count"], 1);

  // Every way an older copy can arrive: a history page, a send or edit answer, a late event, a sync
  // page holding it as a message and as the chat's last message, and a chat list reply.
  const json late = message("m2", "2026-01-01T10:01:00Z");
  const json late_summary = {{"chat", {{"id", "c1"}}}, {"last_message", late}, {"unread_count", 2}};
  ASSERT_TRUE(store().upsert_message(gen(), late));
  ASSERT_TRUE(store().apply_message(gen(), late, true));
  apply(event("message.edited", late));
  ASSERT_TRUE(store().store_sync_reply(gen(), {{"messages", json::array({late})}, {"chats", json::array({late_summary})}}));
  EXPECT_EQ(cached_ids(), std::vector<std::string>{"m1"});
  EXPECT_EQ(last_id(), "m1");
  ASSERT_TRUE(store().store_chat_list(gen(), "chats", {{"chats", json::array({late_summary})}}));
  EXPECT_EQ(cached_ids(), std::vector<std::string>{"m1"});
  EXPECT_EQ(last_id(), "m1");
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE id = 'm2'"), "0");

  // Kept through a cache clearing, as the sync cursor is; gone with the account.
  ASSERT_TRUE(store().clear_local_storage());
  ASSERT_TRUE(store().upsert_message(gen(), late));
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "0");
  ASSERT_TRUE(store().clear_session_data());
  EXPECT_EQ(sql_one("SELECT count(*) FROM deleted_messages"), "0");
  ASSERT_TRUE(store().upsert_message(gen(), late));
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "1");
}

TEST_F(MessageChangesTest, DeletionsConvergeWhateverTheirOrder) {
  struct Case {
    const char* name;
    std::vector<json> events;
    std::vector<std::string> ids;
    json last;
    int unread;
  };
  const json delete_m1 = event("message.deleted", {{"id", "m1"}, {"chat_id", "c1"}});
  const json delete_m2 = event("message.deleted", {{"id", "m2"}, {"chat_id", "c1"}});
  const json new_m3 = event("message.new", message("m3", "2026-01-01T10:02:00Z"));
  const json delete_m3 = event("message.deleted", {{"id", "m3"}, {"chat_id", "c1"}});
  const Case cases[] = {
      {"the same delete twice", {delete_m2, delete_m2}, {"m1"}, "m1", 1},
      {"an older message deleted: the last stays", {delete_m1}, {"m2"}, "m2", 1},
      {"every message deleted: no last message", {delete_m2, delete_m1}, {}, nullptr, 0},
      {"a delete before its message", {delete_m3, new_m3}, {"m1", "m2"}, "m2", 2},
      {"a new message, then its delete", {new_m3, delete_m3}, {"m1", "m2"}, "m2", 2},
      {"a delete without its chat", {event("message.deleted", {{"id", "m2"}})}, {"m1"}, "m1", 1},
      {"a delete for an unknown chat and message", {event("message.deleted", {{"id", "zz"}, {"chat_id", "nope"}})},
       {"m1", "m2"}, "m2", 2},
      {"payloads that name nothing",
       {event("message.deleted", {{"id", ""}}), event("message.deleted", json::array()), json("text"),
        event("message.new", {{"id", 5}}), event("message.read", {{"message_ids", "m1"}}), event("unknown", json::object())},
       {"m1", "m2"}, "m2", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const auto& e : c.events) apply(e);
    EXPECT_EQ(cached_ids(), c.ids);
    EXPECT_EQ(last_id(), c.last);
    EXPECT_EQ(summary()["unread_count"], c.unread);
  }
}

TEST_F(MessageChangesTest, EditsReplaceTheCopyAndAnOlderPageDoesNotUndoThem) {
  json edited = message("m2", "2026-01-01T10:01:00Z", "peer", "edited");
  edited["edited_at"] = "2026-01-01T11:00:00Z";
  apply(event("message.edited", edited));
  const auto text_of_m2 = [&] { return store().list_cached_messages("c1", std::nullopt, 50).value().back()["text"]; };
  EXPECT_EQ(text_of_m2(), "edited");
  EXPECT_EQ(summary()["last_message"]["text"], "edited");

  // A page fetched before the edit, then a later edit.
  ASSERT_TRUE(store().upsert_message(gen(), message("m2", "2026-01-01T10:01:00Z")));
  EXPECT_EQ(text_of_m2(), "edited");
  edited["text"] = "again";
  edited["edited_at"] = "2026-01-01T12:00:00Z";
  apply(event("message.edited", edited));
  EXPECT_EQ(text_of_m2(), "again");
  EXPECT_EQ(summary()["last_message"]["text"], "again");
  EXPECT_EQ(summary()["unread_count"], 2);

  // An edit of an older message leaves the chat's last message alone.
  apply(event("message.edited", message("m1", "2026-01-01T10:00:00Z", "peer", "first, edited")));
  EXPECT_EQ(summary()["last_message"]["text"], "again");
}

TEST_F(MessageChangesTest, NewMessagesBecomeTheLastAndCountOnce) {
  const json mine = message("m3", "2026-01-01T10:02:00Z", "me");
  const json theirs = message("m4", "2026-01-01T10:03:00Z");
  const json older = message("m0", "2026-01-01T09:00:00Z");
  for (int i = 0; i < 2; ++i) {
    apply(event("message.new", mine));
    apply(event("message.new", theirs));
    apply(event("message.new", older));
  }
  EXPECT_EQ(cached_ids(), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
  EXPECT_EQ(last_id(), "m4");
  // The user's own m3 marks m1 and m2 read, as the server does; m4 and m0 then count once each.
  EXPECT_EQ(summary()["unread_count"], 2);

  // A message for a chat without a summary is kept; nothing else changes.
  json elsewhere = message("x1", "2026-01-01T10:00:00Z");
  elsewhere["chat_id"] = "c9";
  apply(event("message.new", elsewhere));
  EXPECT_EQ(store().list_cached_messages("c9", std::nullopt, 50).value().size(), 1u);
  EXPECT_FALSE(store().get_chat_summary("c9").value());
}

TEST_F(MessageChangesTest, ReadsByTheUserLowerTheCountAndReadsByOthersOnlyMark) {
  const json read_m1 = event("message.read", {{"chat_id", "c1"}, {"message_ids", {"m1"}}, {"reader_id", "me"}});
  apply(read_m1);
  apply(read_m1);
  EXPECT_EQ(summary()["unread_count"], 1);
  apply(event("message.read", {{"chat_id", "c1"}, {"message_ids", {"m2", "gone"}}, {"reader_id", "me"}}));
  EXPECT_EQ(summary()["unread_count"], 0);
  EXPECT_EQ(summary()["last_message"]["is_read"], true);

  apply(event("message.new", message("m3", "2026-01-01T10:02:00Z", "me")));
  EXPECT_EQ(summary()["last_message"]["is_read"], false);
  apply(event("message.read", {{"chat_id", "c1"}, {"message_ids", {"m3"}}, {"reader_id", "peer"}}));
  EXPECT_EQ(summary()["last_message"]["send_status"], "read");
  EXPECT_EQ(summary()["unread_count"], 0);
  EXPECT_EQ(sql_one("SELECT send_status FROM messages WHERE id = 'm3'"), "read");
}

TEST_F(MessageChangesTest, AReadOfTheLastMessageByTheUserClearsCountsOfMessagesNeverCached) {
  ASSERT_TRUE(store().upsert_chat_summary(
      gen(), {{"chat", {{"id", "c1"}}}, {"last_message", message("m2", "2026-01-01T10:01:00Z")}, {"unread_count", 7}}));
  apply(event("message.read", {{"chat_id", "c1"}, {"message_ids", {"m1"}}, {"reader_id", "me"}}));
  EXPECT_EQ(summary()["unread_count"], 6);
  apply(event("message.read", {{"chat_id", "c1"}, {"message_ids", {"m2"}}, {"reader_id", "me"}}));
  EXPECT_EQ(summary()["unread_count"], 0);
  // A late copy of the earlier read takes nothing below zero.
  apply(event("message.read", {{"chat_id", "c1"}, {"message_ids", {"m1"}}, {"reader_id", "me"}}));
  EXPECT_EQ(summary()["unread_count"], 0);
}

TEST_F(MessageChangesTest, SendStatusesMoveOnlyForwardInTheRowAndThePreview) {
  const auto status = [](const std::string& id, const std::string& value) {
    return event("message.status", {{"chat_id", "c1"}, {"message_id", id}, {"send_status", value}});
  };
  const auto row_status = [&] { return sql_one("SELECT send_status FROM messages WHERE id = 'm3'"); };
  json mine = message("m3", "2026-01-01T10:02:00Z", "me");
  mine["send_status"] = "sent";
  apply(event("message.new", mine));
  apply(status("m3", "delivered"));
  EXPECT_EQ(row_status(), "delivered");
  EXPECT_EQ(summary()["last_message"]["send_status"], "delivered");
  apply(status("m3", "read"));
  // A late "delivered", a status no message has, and a message the cache does not hold change nothing.
  apply(status("m3", "delivered"));
  apply(status("m3", "seen"));
  apply(status("zz", "read"));
  EXPECT_EQ(row_status(), "read");
  EXPECT_EQ(summary()["last_message"]["send_status"], "read");
  EXPECT_EQ(summary()["last_message"]["is_read"], true);
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "3");
  // An older message's status leaves the preview alone.
  apply(status("m1", "delivered"));
  EXPECT_EQ(summary()["last_message"]["id"], "m3");
}

TEST_F(MessageChangesTest, ADamagedRowDoesNotKeepADeletionOut) {
  sql("UPDATE messages SET data = 'not json' WHERE id = 'm2'");
  sql("UPDATE chat_summaries SET data = '{' WHERE id = 'c1'");
  ASSERT_TRUE(store().forget_message(gen(), "c1", "m2"));
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages WHERE id = 'm2'"), "0");
  ASSERT_TRUE(store().apply_message(gen(), message("m1", "2026-01-01T10:00:00Z", "peer", "new text"), false));
  EXPECT_EQ(cached_ids(), std::vector<std::string>{"m1"});
  expect_intact();
}

}  // namespace
}  // namespace korvallin::cache::testing
