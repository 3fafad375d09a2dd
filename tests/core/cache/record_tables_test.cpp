// Users, chat summaries, messages and drafts: what the upserts store and what the reads give back.
#include <chrono>
#include <future>
#include <set>

#include "core/cache/user_record.hpp"
#include "store_fixture.hpp"

namespace korvallin::cache::testing {
namespace {

using nlohmann::json;

json user(std::string_view text) { return json::parse(text); }

TEST(UserRecord, NormalizeKeepsAppearanceOnly) {
  struct Case {
    const char* name;
    const char* input;
    const char* stored;
  };
  const Case cases[] = {
      {"bare", R"({"id":"u1","name":"Ann"})", R"({"avatar_url":"","id":"u1"})"},
      {"not an object", R"([1])", R"({"avatar_url":"","id":""})"},
      {"numeric id", R"({"id":7,"avatar_url":"a"})", R"({"avatar_url":"a","id":""})"},
      {"colour of 7 bytes", R"({"id":"u","profile_extra":{"avatar_color":"#zzzzzz"}})",
       R"({"avatar_url":"","id":"u","profile_extra":{"avatar_color":"#zzzzzz"}})"},
      {"colour of 6 bytes", R"({"id":"u","profile_extra":{"avatar_color":"#12345"}})", R"({"avatar_url":"","id":"u"})"},
      {"colour without #", R"({"id":"u","profile_extra":{"avatar_color":"1234567"}})", R"({"avatar_url":"","id":"u"})"},
      {"theme filtered", R"({"id":"u","profile_extra":{"profile_theme":{"nameColor":1,"mood":"x","name_color":null}}})",
       R"({"avatar_url":"","id":"u","profile_extra":{"profile_theme":{"nameColor":1,"name_color":null}}})"},
      {"theme with nothing kept", R"({"id":"u","profile_extra":{"profile_theme":{"mood":"x"}}})",
       R"({"avatar_url":"","id":"u"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_user_record(user(c.input)).dump(), c.stored);
  }
}

TEST_F(LocalStoreTest, UserUpsertsMergeAppearance) {
  ASSERT_TRUE(store().upsert_user(gen(), user(R"({"id":"u1","avatar_url":"a1","name":"Ann",
      "profile_extra":{"avatar_color":"#111111","profile_theme":{"color":"red"}}})")));
  ASSERT_TRUE(store().upsert_user(gen(), user(R"({"id":"u1","avatar_url":"",
      "profile_extra":{"avatar_color":"#12345","profile_theme":{"brightness":3}}})")));
  EXPECT_EQ(store().get_cached_user("u1").value()->dump(),
            R"({"avatar_url":"a1","id":"u1","profile_extra":{"avatar_color":"#111111",)"
            R"("profile_theme":{"brightness":3,"color":"red"}}})");

  ASSERT_TRUE(store().upsert_user(gen(), user(R"({"id":"u1","avatar_url":"a2",
      "profile_extra":{"avatar_color":"#222222","profile_theme":{"color":"blue"}}})")));
  EXPECT_EQ(store().get_cached_user("u1").value()->dump(),
            R"({"avatar_url":"a2","id":"u1","profile_extra":{"avatar_color":"#222222",)"
            R"("profile_theme":{"brightness":3,"color":"blue"}}})");

  ASSERT_TRUE(store().upsert_user(gen(), user(R"({"id":"u2"})")));
  ASSERT_TRUE(store().upsert_user(gen(), user(R"({"id":"u2"})")));
  EXPECT_EQ(store().get_cached_user("u2").value()->dump(),
            R"({"avatar_url":"","id":"u2","profile_extra":{"profile_theme":{}}})");

  ASSERT_TRUE(store().upsert_user(gen(), user(R"({"id":5})")));
  EXPECT_EQ(sql_one("SELECT count(*) FROM users"), "2");
  EXPECT_EQ(store().get_cached_user("").value(), std::nullopt);
  EXPECT_EQ(store().get_cached_user("nobody").value(), std::nullopt);

  sql("INSERT INTO users VALUES ('bad', 'not json')");
  auto bad = store().get_cached_user("bad");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is<SerializationError>());
  auto merge_onto_bad = store().upsert_user(gen(), user(R"({"id":"bad"})"));
  ASSERT_FALSE(merge_onto_bad);
  EXPECT_EQ(sql_one("SELECT data FROM users WHERE id = 'bad'"), "not json");
  sql("INSERT INTO users VALUES ('nul', CAST(X'7B7D006A756E6B' AS TEXT))");  // "{}", a raw NUL byte, "junk"
  auto nul = store().get_cached_user("nul");
  ASSERT_FALSE(nul);
  EXPECT_TRUE(nul.error().is<SerializationError>());
}

TEST_F(LocalStoreTest, ChatSummariesAreKeyedSortedAndStoreTheirUsers) {
  ASSERT_TRUE(store().upsert_chat_summary(gen(), json::parse(R"({"chat":{"id":"c1","updated_at":"2024-01-05"},
      "last_message":{"created_at":"2024-01-01"},"peer":{"id":"p","name":"x"},
      "members":[{"user":{"id":"m1"}},{"user":null},{"role":"x"},{"user":{"id":"m2"}}]})")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), json::parse(R"({"chat":{"id":"c2","updated_at":"2024-01-03"}})")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), json::parse(R"({"id":"c3","updated_at":"2030-01-01"})")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), json::parse(R"({"chat":{"id":""},"id":"c4"})")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), json::parse(R"({"chat":{"id":5},"id":"c5"})")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), json::parse(R"({"title":"no id"})")));

  EXPECT_EQ(sql("SELECT id || '|' || updated_at FROM chat_summaries ORDER BY id"),
            (std::vector<std::string>{"c1|2024-01-01", "c2|2024-01-03", "c3|", "c5|"}));
  EXPECT_EQ(sql("SELECT id FROM users ORDER BY id"), (std::vector<std::string>{"m1", "m2", "p"}));
  EXPECT_EQ(sql_one("SELECT data FROM users WHERE id = 'p'"), R"({"avatar_url":"","id":"p"})");

  sql("INSERT INTO chat_summaries VALUES ('bad', 'not json', '2099')");
  auto listed = store().list_chat_summaries().value();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0]["chat"]["id"], "c2");
  EXPECT_EQ(listed[1]["chat"]["id"], "c1");
  // c3 and c5 share the empty time and come last, in either order.
  EXPECT_EQ((std::set<std::string>{listed[2]["id"], listed[3]["id"]}), (std::set<std::string>{"c3", "c5"}));
  EXPECT_EQ(store().get_chat_summary("c3").value()->dump(), R"({"id":"c3","updated_at":"2030-01-01"})");
  EXPECT_EQ(store().get_chat_summary("zz").value(), std::nullopt);
  EXPECT_TRUE(store().get_chat_summary("bad").error().is<SerializationError>());
}

// The list command answers once the list holds the store: whatever comes after must land after the list.
TEST_F(LocalStoreTest, AChatListIsHeardOnceAndOnlyWhileItHoldsTheStore) {
  const json list = {{"chats", json::array({{{"id", "c1"}, {"title", "from the list"}}})}};
  std::future<StoreGeneration> asked_meanwhile;
  bool waited = false;
  int heard = 0;
  ASSERT_TRUE(store().store_chat_list(gen(), "chats", list, [&] {
    ++heard;
    asked_meanwhile = std::async(std::launch::async, [&] { return gen(); });
    // Not an answer within 50 ms: the question waits for the list (a busy machine can only hide a fault).
    waited = asked_meanwhile.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
  }));
  asked_meanwhile.get();
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(waited);
  EXPECT_EQ(store().get_chat_summary("c1").value()->value("title", ""), "from the list");

  // A list of a signed-out session stores nothing, and its caller still hears once.
  const auto stale = gen();
  ASSERT_TRUE(store().clear_session_data());
  heard = 0;
  ASSERT_TRUE(store().store_chat_list(stale, "chats", list, [&] { ++heard; }));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(store().get_chat_summary("c1").value(), std::nullopt);
}

// A whole list: the chats it no longer names go, and a summary never runs ahead of the history its chat opens
// with (the list and the sync of one catch-up are two writes, and a kill can land between them).
TEST_F(LocalStoreTest, AWholeChatListDropsWhatItNoLongerNamesAndKeepsSummariesWithTheirMessages) {
  const auto message = [](const std::string& id, const std::string& chat) {
    return json{{"id", id}, {"chat_id", chat}, {"created_at", "2026-01-01T10:0" + id.substr(1) + ":00Z"}};
  };
  const auto summary = [](const std::string& chat, const json& last, int unread, const std::string& title) {
    return json{{"chat", {{"id", chat}, {"title", title}}}, {"last_message", last}, {"unread_count", unread}};
  };
  ASSERT_TRUE(store().upsert_message(gen(), message("m1", "group")));
  ASSERT_TRUE(store().upsert_message(gen(), message("m5", "direct")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), summary("group", message("m1", "group"), 0, "old")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), summary("direct", message("m5", "direct"), 0, "d")));
  ASSERT_TRUE(store().upsert_chat_summary(gen(), summary("deleted", message("m7", "deleted"), 3, "gone")));

  const json list = {{"chats", json::array({summary("group", message("m3", "group"), 2, "new"),
                                            summary("direct", message("m5", "direct"), 1, "d"),
                                            summary("fresh", message("m9", "fresh"), 1, "f")})}};
  auto listed = store().store_chat_list(gen(), "chats", list);
  ASSERT_TRUE(listed) << listed.error().display();
  EXPECT_EQ(sql("SELECT id FROM chat_summaries ORDER BY id"), (std::vector<std::string>{"direct", "fresh", "group"}));
  const auto stored = [this](const char* chat) { return store().get_chat_summary(chat).value().value_or(json()); };
  EXPECT_EQ(stored("group")["chat"]["title"], "new");
  EXPECT_EQ(stored("group")["last_message"]["id"], "m1") << "m2 and m3 are not cached yet";
  EXPECT_EQ(stored("group")["unread_count"], 0);
  EXPECT_EQ(stored("direct")["unread_count"], 1);
  EXPECT_EQ(stored("fresh")["last_message"]["id"], "m9");
  EXPECT_EQ(sql("SELECT id FROM messages WHERE chat_id = 'fresh'"), std::vector<std::string>{"m9"});

  // The sync brings the group's messages and its summary together.
  const json changes = {{"chats", json::array({summary("group", message("m3", "group"), 2, "new")})},
                        {"messages", json::array({message("m2", "group"), message("m3", "group")})}};
  ASSERT_TRUE(store().store_sync_reply(gen(), changes));
  EXPECT_EQ(stored("group")["last_message"]["id"], "m3");
  EXPECT_EQ(stored("group")["unread_count"], 2);
  ASSERT_TRUE(store().store_chat_list(gen(), "chats", list));
  EXPECT_EQ(stored("group")["last_message"]["id"], "m3");

  // A reply without a list names nothing, so it drops nothing.
  ASSERT_TRUE(store().store_chat_list(gen(), "chats", {{"chats", nullptr}}));
  EXPECT_EQ(sql_one("SELECT count(*) FROM chat_summaries"), "3");
  ASSERT_TRUE(store().store_chat_list(gen(), "chats", {{"chats", json::array()}}));
  EXPECT_EQ(sql_one("SELECT count(*) FROM chat_summaries"), "0");
}

TEST_F(LocalStoreTest, MessageUpsertKeepsFirstChatAndLocalId) {
  ASSERT_TRUE(store().upsert_message(gen(), json::parse(R"({"id":"m1","chat_id":"A","local_id":"L1",
      "created_at":"t1","send_status":"pending"})")));
  EXPECT_EQ(sql_one("SELECT chat_id, created_at, local_id, send_status FROM messages"), "A|t1|L1|pending");

  ASSERT_TRUE(store().upsert_message(gen(), json::parse(R"({"id":"m1","chat_id":"B","created_at":"t2"})")));
  EXPECT_EQ(sql_one("SELECT chat_id, created_at, local_id, send_status FROM messages"), "A|t2|L1|sent");
  EXPECT_EQ(sql_one("SELECT data FROM messages"), R"({"chat_id":"B","created_at":"t2","id":"m1"})");

  ASSERT_TRUE(store().upsert_message(gen(), json::parse(R"({"id":"m1","chat_id":"A","local_id":"L2"})"), "failed"));
  EXPECT_EQ(sql_one("SELECT created_at, local_id, send_status FROM messages"), "|L2|failed");
  EXPECT_EQ(sql_one("SELECT data FROM messages"), R"({"chat_id":"A","id":"m1","local_id":"L2"})");

  for (const char* skipped : {R"({"id":"","chat_id":"A"})", R"({"id":"x","chat_id":""})", R"({"id":"x","chat_id":1})",
                              R"({"chat_id":"A"})", R"("text")"}) {
    SCOPED_TRACE(skipped);
    EXPECT_TRUE(store().upsert_message(gen(), json::parse(skipped)));
  }
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "1");

  EXPECT_TRUE(store().delete_cached_message("m1"));
  EXPECT_TRUE(store().delete_cached_message("unknown"));
  EXPECT_TRUE(store().delete_cached_message(""));
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "0");
}

class LocalStorePagingTest : public LocalStoreTest {
 protected:
  void add(const std::string& id, const std::string& chat, const std::string& at) {
    ASSERT_TRUE(store().upsert_message(gen(), json{{"id", id}, {"chat_id", chat}, {"created_at", at}}));
  }
  std::vector<std::string> page(const std::string& chat, std::optional<std::string> before, std::uint32_t limit) {
    std::vector<std::string> ids;
    const auto messages = store().list_cached_messages(chat, before, limit).value();
    for (const json& m : messages) ids.push_back(m["id"]);
    return ids;
  }
};

TEST_F(LocalStorePagingTest, PagesOldestFirstWithClampedLimit) {
  for (int i = 1; i <= 5; ++i) add("m" + std::to_string(i), "c", "t" + std::to_string(i));
  add("other", "d", "t9");
  sql("INSERT INTO messages (id, chat_id, data, created_at) VALUES ('bad', 'c', 'not json', 't6')");

  EXPECT_EQ(page("c", std::nullopt, 3), (std::vector<std::string>{"m4", "m5"}));  // the bad row is skipped
  EXPECT_EQ(page("c", std::nullopt, 0), (std::vector<std::string>{}));            // 1 row: the bad one
  EXPECT_EQ(page("c", "m4", 2), (std::vector<std::string>{"m2", "m3"}));
  EXPECT_EQ(page("c", "m1", 2), (std::vector<std::string>{}));
  EXPECT_EQ(page("c", "missing", 2), (std::vector<std::string>{}));
  EXPECT_EQ(page("c", "", 2), (std::vector<std::string>{}));
  EXPECT_EQ(page("c", "other", 50), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));
  EXPECT_EQ(page("nobody", std::nullopt, 50), (std::vector<std::string>{}));

  for (int i = 0; i < 250; ++i) add("x" + std::to_string(1000 + i), "big", "t");
  EXPECT_EQ(page("big", std::nullopt, 1000).size(), 200u);
  EXPECT_EQ(page("big", std::nullopt, 0).size(), 1u);
}

TEST_F(LocalStorePagingTest, MessagesSharingATimestampAreNeverSkipped) {
  // Seven messages, five of them at one time; pages of two walk all of them exactly once.
  for (const char* id : {"a", "e", "c", "b", "d"}) add(id, "c", "2024-05-01T10:00:00Z");
  add("old", "c", "2024-04-30T00:00:00Z");
  add("new", "c", "2024-05-02T00:00:00Z");

  std::vector<std::string> seen;
  std::optional<std::string> before;
  for (auto ids = page("c", before, 2); !ids.empty(); ids = page("c", before, 2)) {
    seen.insert(seen.begin(), ids.begin(), ids.end());
    before = ids.front();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"old", "a", "b", "c", "d", "e", "new"}));
}

TEST_F(LocalStoreTest, ReadReceiptsMarkStoredMessages) {
  ASSERT_TRUE(store().upsert_message(gen(), json::parse(R"({"id":"m1","chat_id":"c","is_read":false})")));
  sql("INSERT INTO messages (id, chat_id, data, created_at) VALUES ('arr', 'c', '[1]', ''), "
      "('bad', 'c', 'not json', '')");

  ASSERT_TRUE(store().mark_message_read(gen(), json::parse(R"([{"message_id":"m1"},{"message_id":"gone"},
      {"message_id":""},{"chat_id":"c"},{"message_id":"arr"}])")));
  EXPECT_EQ(sql_one("SELECT data, send_status FROM messages WHERE id = 'm1'"),
            R"({"chat_id":"c","id":"m1","is_read":true,"send_status":"read"}|read)");
  EXPECT_EQ(sql_one("SELECT data, send_status FROM messages WHERE id = 'arr'"), "[1]|read");

  auto bad = store().mark_message_read(gen(), json::parse(R"([{"message_id":"bad"}])"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is<SerializationError>());
}

TEST_F(LocalStoreTest, DraftsUpsertPerChatAndListNewestFirst) {
  ASSERT_TRUE(store().upsert_draft(gen(), json::parse(R"([{"chat_id":"c1","text":"hi","updated_at":"t1"},
      {"text":"no chat","updated_at":"t9"},{"chat_id":"c2","text":"","updated_at":"t3"},{"chat_id":"c3"}])")));
  ASSERT_TRUE(store().upsert_draft(gen(), json::parse(R"([{"chat_id":"c1","text":"hello","updated_at":"t2"}])")));

  std::vector<std::string> listed;
  const auto drafts = store().list_drafts().value();
  for (const json& d : drafts) listed.push_back(d.dump());
  EXPECT_EQ(listed, (std::vector<std::string>{R"({"chat_id":"c2","text":"","updated_at":"t3"})",
                                              R"({"chat_id":"c1","text":"hello","updated_at":"t2"})",
                                              R"({"chat_id":"c3","text":"","updated_at":""})"}));
  expect_intact();
}

}  // namespace
}  // namespace korvallin::cache::testing
