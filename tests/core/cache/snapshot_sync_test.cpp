// The local snapshot, the sync reply written in one transaction, and the sign-out generation guard.
#include <fmt/format.h>

#include "core/cache/snapshot.hpp"
#include "store_fixture.hpp"

namespace korvallin::cache::testing {
namespace {

using nlohmann::json;

TEST_F(LocalStoreTest, SnapshotOfAnEmptyStoreHasItsFallbacks) {
  EXPECT_EQ(local_snapshot(store()).value().dump(),
            R"({"blocks":[],"chats":[],"contacts":[],"cursor":"","drafts":[],"messages":[],"offline":true,)"
            R"("profile":null,"reads":[],"settings":null})");
}

TEST_F(LocalStoreTest, SnapshotPrefersTablesOverKeyValueCopies) {
  ASSERT_TRUE(store().kv_put(gen(), "profile", json{{"id", "me"}}));
  ASSERT_TRUE(store().kv_put(gen(), "chats", json{{"chats", json::array({{{"id", "kv-chat"}}})}}));
  ASSERT_TRUE(store().kv_put(gen(), "contacts", json{{"contacts", {{"n", 1}}}}));
  ASSERT_TRUE(store().kv_put(gen(), "blocks", json{{"ids", json::array()}}));
  ASSERT_TRUE(store().kv_put(gen(), "drafts", json::array({{{"chat_id", "kv"}}})));
  ASSERT_TRUE(store().kv_put_text(gen(), "sync_cursor", "cur 1"));

  auto snapshot = local_snapshot(store()).value();
  EXPECT_EQ(snapshot["profile"], json({{"id", "me"}}));
  EXPECT_EQ(snapshot["chats"], json::array({{{"id", "kv-chat"}}}));
  EXPECT_EQ(snapshot["contacts"], json({{"n", 1}}));
  EXPECT_EQ(snapshot["blocks"], json({{"ids", json::array()}}));
  EXPECT_EQ(snapshot["drafts"], json::array({{{"chat_id", "kv"}}}));
  EXPECT_EQ(snapshot["cursor"], "cur 1");

  ASSERT_TRUE(store().upsert_chat_summary(gen(), json{{"id", "row-chat"}}));
  ASSERT_TRUE(store().upsert_draft(gen(), json::array({{{"chat_id", "c"}, {"text", "t"}, {"updated_at", "u"}}})));
  ASSERT_TRUE(store().kv_put(gen(), "contacts", json{{"other", 1}}));
  snapshot = local_snapshot(store()).value();
  EXPECT_EQ(snapshot["chats"], json::array({{{"id", "row-chat"}}}));
  EXPECT_EQ(snapshot["drafts"], json::array({{{"chat_id", "c"}, {"text", "t"}, {"updated_at", "u"}}}));
  EXPECT_EQ(snapshot["contacts"], json::array());
}

// A big account's summaries are answered as stored, never parsed and written again; a broken row stays out.
TEST_F(LocalStoreTest, SnapshotTextCarriesStoredSummariesAsTheyAre) {
  sql(R"(INSERT INTO chat_summaries VALUES ('a', '{"z":1, "a":  [1,2]}', '2030-01-02'))");
  sql("INSERT INTO chat_summaries VALUES ('bad', 'not json', '2099')");
  sql(R"(INSERT INTO chat_summaries VALUES ('nul', '{"x":"' || char(0) || '"}', '2098'))");
  sql(R"(INSERT INTO chat_summaries VALUES ('b', '{"id":"b"}', '2030-01-01'))");

  const auto text = local_snapshot_text(store()).value();
  EXPECT_TRUE(text.starts_with(R"({"chats":[{"z":1, "a":  [1,2]},{"id":"b"}],)")) << text;
  EXPECT_EQ(json::parse(text), local_snapshot(store()).value());
}

TEST_F(LocalStoreTest, SnapshotFailsOnAnEntryThatIsNotJson) {
  sql("INSERT INTO kv (key, value) VALUES ('settings', '{broken')");
  auto snapshot = local_snapshot(store());
  ASSERT_FALSE(snapshot);
  EXPECT_TRUE(snapshot.error().is<SerializationError>());
}

const char* kSyncReply = R"({
  "cursor": "c2", "profile": {"id": "me"}, "settings": null, "blocks": [], "contacts": [{"id": "u5"}],
  "drafts": [{"chat_id": "c1", "text": "draft", "updated_at": "t5"}],
  "chats": [{"chat": {"id": "c1", "updated_at": "t0"}, "peer": {"id": "u2"},
             "last_message": {"id": "m2", "chat_id": "c1", "created_at": "t2", "send_status": "read"}}],
  "messages": [{"id": "m1", "chat_id": "c1", "created_at": "t1"}],
  "reads": [{"message_id": "m1"}]
})";

TEST_F(LocalStoreTest, SyncReplyFillsKeyValueAndRecordTables) {
  ASSERT_TRUE(store().kv_put(gen(), "settings", json{{"theme", "dark"}}));
  ASSERT_TRUE(store().store_sync_reply(gen(), json::parse(kSyncReply)));

  EXPECT_EQ(sql("SELECT key || '=' || value FROM kv ORDER BY key"),
            (std::vector<std::string>{R"(blocks=[])", R"(chats={"chats":[{"chat":{"id":"c1","updated_at":"t0"},)"
                                      R"("last_message":{"chat_id":"c1","created_at":"t2","id":"m2","send_status":"read"},)"
                                      R"("peer":{"id":"u2"}}]})",
                                      R"(contacts={"contacts":[{"id":"u5"}]})",
                                      R"(drafts=[{"chat_id":"c1","text":"draft","updated_at":"t5"}])",
                                      R"(profile={"id":"me"})", R"(settings={"theme":"dark"})", "sync_cursor=c2"}));
  EXPECT_EQ(sql("SELECT id || '|' || updated_at FROM chat_summaries"), std::vector<std::string>{"c1|t2"});
  EXPECT_EQ(sql("SELECT id || '|' || send_status FROM messages ORDER BY id"),
            (std::vector<std::string>{"m1|read", "m2|read"}));
  EXPECT_EQ(sql("SELECT id FROM users"), std::vector<std::string>{"u2"});
  EXPECT_EQ(sql("SELECT chat_id || '|' || text FROM drafts"), std::vector<std::string>{"c1|draft"});
  expect_intact();
}

TEST_F(LocalStoreTest, SyncReplyWithOddMembers) {
  ASSERT_TRUE(store().kv_put_text(gen(), "sync_cursor", "c1"));
  ASSERT_TRUE(store().store_sync_reply(gen(), json::parse(R"({"cursor": 5, "chats": {"id": "x"}})")));
  EXPECT_EQ(store().kv_get_text("sync_cursor").value(), "c1");
  EXPECT_EQ(store().kv_get_text("chats").value(), R"({"chats":{"id":"x"}})");
  EXPECT_EQ(sql_one("SELECT count(*) FROM chat_summaries"), "0");

  ASSERT_TRUE(store().store_sync_reply(gen(), nullptr));
  EXPECT_EQ(sql_one("SELECT count(*) FROM kv"), "2");
}

TEST_F(LocalStoreTest, FailedSyncReplyWritesNothingAndKeepsTheCursor) {
  ASSERT_TRUE(store().kv_put_text(gen(), "sync_cursor", "c1"));
  auto reply = json::parse(kSyncReply);
  reply["messages"].push_back({{"id", "m3"}, {"chat_id", "c1"}, {"text", "\xFF"}});  // cannot be written

  auto stored = store().store_sync_reply(gen(), reply);
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().is<SerializationError>());
  EXPECT_EQ(sql("SELECT key || '=' || value FROM kv"), std::vector<std::string>{"sync_cursor=c1"});
  EXPECT_EQ(sql_one("SELECT (SELECT count(*) FROM messages) + (SELECT count(*) FROM chat_summaries)"), "0");

  // The store stays usable: the same reply without the bad message goes in whole.
  reply["messages"].erase(1);
  ASSERT_TRUE(store().store_sync_reply(gen(), reply));
  EXPECT_EQ(store().kv_get_text("sync_cursor").value(), "c2");
}

TEST_F(LocalStoreTest, SyncMessagesAreKeptOnlyForChatsTheReplyOrTheCacheKnows) {
  ASSERT_TRUE(store().upsert_chat_summary(gen(), json{{"id", "cached"}}));
  const json reply = {
      {"chats", json::array({{{"chat", {{"id", "listed"}}},
                              {"last_message", {{"id", "elsewhere"}, {"chat_id", "ghost"}, {"created_at", "t9"}}}}})},
      {"messages", json::array({{{"id", "m1"}, {"chat_id", "cached"}, {"created_at", "t1"}},
                                {{"id", "m2"}, {"chat_id", "listed"}, {"created_at", "t2"}},
                                {{"id", "m3"}, {"chat_id", "ghost"}, {"created_at", "t3"}},
                                {{"id", "m4"}, {"created_at", "t4"}}})}};
  ASSERT_TRUE(store().store_sync_reply(gen(), reply));
  EXPECT_EQ(sql("SELECT id || '|' || chat_id FROM messages ORDER BY id"),
            (std::vector<std::string>{"m1|cached", "m2|listed"}));
}

TEST_F(LocalStoreTest, ASyncReplyPastItsBoundsIsRefusedWholeAndKeepsTheCursor) {
  const SyncReplyLimits limits{.max_chats = 2, .max_messages = 2, .max_reads = 2, .max_drafts = 2};
  const json chat = {{"id", "c1"}};
  const json message = {{"id", "m1"}, {"chat_id", "c1"}};
  const json read = {{"message_id", "m1"}};
  const json draft = {{"chat_id", "c1"}, {"text", "d"}};
  const json at_the_bounds = {{"cursor", "c2"},        {"chats", json::array({chat, chat})},
                              {"messages", json::array({message, message})}, {"reads", json::array({read, read})},
                              {"drafts", json::array({draft, draft})}};
  for (const char* key : {"chats", "messages", "reads", "drafts"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(store().kv_put_text(gen(), "sync_cursor", "c1"));
    json past = at_the_bounds;
    past[key].push_back(past[key][0]);
    auto stored = store().store_sync_reply(gen(), past, limits);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().display(), fmt::format("serialization error: the sync reply holds more than 2 {}", key));
    EXPECT_EQ(sql("SELECT key || '=' || value FROM kv"), std::vector<std::string>{"sync_cursor=c1"});
    EXPECT_EQ(sql_one("SELECT (SELECT count(*) FROM chat_summaries) + (SELECT count(*) FROM messages) + "
                      "(SELECT count(*) FROM drafts)"),
              "0");
  }
  ASSERT_TRUE(store().store_sync_reply(gen(), at_the_bounds, limits));
  EXPECT_EQ(store().kv_get_text("sync_cursor").value(), "c2");
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "1");
}

TEST_F(LocalStoreTest, ACursorThatIsNoCursorLeavesTheHeldOne) {
  struct Case {
    const char* name;
    std::string cursor;
    bool taken;
  };
  const Case cases[] = {
      {"the server's own", "5f3a9c01.1234", true},
      {"at the length bound, with a space, a plus and a non-ASCII letter", "a b+é" + std::string(506, 'x'), true},
      {"a 100 KB text", std::string(100 * 1024, 'x'), false},
      {"one byte past the bound", std::string(kMaxSyncCursorBytes + 1, 'x'), false},
      {"a line break", "c\n2", false},
      {"a NUL", std::string("c\0 2", 4), false},
      {"a DEL", "c\x7f" "2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store().kv_put_text(gen(), "sync_cursor", "held.1"));
    const json reply = {{"cursor", c.cursor}, {"profile", {{"id", c.name}}}};
    ASSERT_TRUE(store().store_sync_reply(gen(), reply));
    const auto held = store().kv_get_text("sync_cursor").value().value_or("");
    EXPECT_TRUE(held == (c.taken ? c.cursor : "held.1")) << held.size() << " bytes held";
    EXPECT_EQ(store().kv_get("profile").value(), reply["profile"]) << "the rest of the reply is kept";
  }
}

TEST_F(LocalStoreTest, WritesOfASignedOutSessionAreDropped) {
  const StoreGeneration old_session = gen();
  ASSERT_TRUE(store().clear_session_data());
  const StoreGeneration new_session = gen();
  ASSERT_NE(old_session, new_session);

  const json message = {{"id", "m1"}, {"chat_id", "c1"}};
  ASSERT_TRUE(store().kv_put(old_session, "profile", json{{"id", "old"}}));
  ASSERT_TRUE(store().kv_put_text(old_session, "sync_cursor", "old"));
  ASSERT_TRUE(store().upsert_user(old_session, json{{"id", "u1"}}));
  ASSERT_TRUE(store().upsert_chat_summary(old_session, json{{"id", "c1"}}));
  ASSERT_TRUE(store().upsert_message(old_session, message, "sent"));
  ASSERT_TRUE(store().upsert_draft(old_session, json::array({{{"chat_id", "c1"}}})));
  ASSERT_TRUE(store().upsert_outbox_item(old_session, {"l1", "c1", "hi", std::nullopt, "t1"}));
  ASSERT_TRUE(store().store_sync_reply(old_session, json::parse(kSyncReply)));
  EXPECT_EQ(sql_one("SELECT (SELECT count(*) FROM kv) + (SELECT count(*) FROM users) + "
                    "(SELECT count(*) FROM chat_summaries) + (SELECT count(*) FROM messages) + "
                    "(SELECT count(*) FROM drafts) + (SELECT count(*) FROM outbox)"),
            "0");

  ASSERT_TRUE(store().upsert_outbox_item(new_session, {"l2", "c1", "hi", std::nullopt, "t1"}));
  ASSERT_TRUE(store().upsert_message(new_session, message));
  ASSERT_TRUE(store().set_outbox_status(old_session, "l2", kOutboxFailed));
  ASSERT_TRUE(store().mark_message_read(old_session, json::array({{{"message_id", "m1"}}})));
  EXPECT_EQ(sql_one("SELECT status FROM outbox"), "pending");
  EXPECT_EQ(sql_one("SELECT send_status FROM messages"), "sent");
}

}  // namespace
}  // namespace korvallin::cache::testing
