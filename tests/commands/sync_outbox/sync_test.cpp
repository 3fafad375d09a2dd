// full_sync: a first sync fills the store, later ones ask from the stored cursor; the offline answer
// needs a network failure, a session and a cached profile; a reply the store refuses moves no cursor, and
// a cursor that is no cursor is neither kept nor sent.
#include <optional>

#include "shell/desktop_harness.hpp"
#include "sync_outbox_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

class FullSyncTest : public SyncOutboxTest {
 protected:
  // Every /sync request since the log was cleared, as "path?query".
  static std::vector<std::string> sync_requests() {
    std::vector<std::string> paths;
    for (const auto& r : server().requests("/api/v1/sync")) {
      const auto query = r["query"].get<std::string>();
      paths.push_back(r["path"].get<std::string>() + (query.empty() ? "" : "?" + query));
    }
    return paths;
  }

  std::string cursor() const { return sql_one("SELECT value FROM kv WHERE key = 'sync_cursor'"); }

  // A new start of the host whose server lives at `url`.
  void restart_on(const std::string& url) {
    server_url_.emplace("KORVALLIN_SERVER_URL", url);
    restart();
  }
  static std::string dead_url() { return "http://127.0.0.1:" + std::to_string(free_loopback_port()); }
};

TEST_F(FullSyncTest, FirstSyncFillsTheStoreAndTheNextAppliesOnlyTheChanges) {
  login();
  const auto first_chat = seed_group({"one", "two", "three"});
  clear_log();
  const auto first = ok("full_sync");
  EXPECT_EQ(sync_requests(), std::vector<std::string>{"/api/v1/sync"});
  EXPECT_FALSE(first.contains("changes_only"));
  EXPECT_EQ(cursor(), first["cursor"]);
  EXPECT_EQ(json::parse(sql_one("SELECT value FROM kv WHERE key = 'profile'")), first["profile"]);
  EXPECT_EQ(sql("SELECT id FROM chat_summaries"), std::vector<std::string>{first_chat});
  EXPECT_EQ(sql("SELECT json_extract(data, '$.text') FROM messages ORDER BY created_at"),
            (std::vector<std::string>{"one", "two", "three"}));

  const auto second_chat = seed_group({"four", "five"});
  clear_log();
  const auto next = ok("full_sync");
  EXPECT_EQ(sync_requests(), std::vector<std::string>{"/api/v1/sync?since=" + first["cursor"].get<std::string>()});
  EXPECT_EQ(next["changes_only"], true);
  ASSERT_EQ(next["chats"].size(), 1u);
  EXPECT_EQ(next["chats"][0]["chat"]["id"], second_chat);
  EXPECT_EQ(next["messages"].size(), 2u);
  EXPECT_NE(next["cursor"], first["cursor"]);
  EXPECT_EQ(cursor(), next["cursor"]);
  EXPECT_EQ(sql_one("SELECT count(*) FROM chat_summaries"), "2");
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "5");
}

TEST_F(FullSyncTest, TheStoredCursorIsSentFormEncoded) {
  login();
  struct Case { const char* name; std::optional<std::string> stored; std::string want; };
  const Case cases[] = {
      {"none stored", std::nullopt, "/api/v1/sync"},
      {"empty", "", "/api/v1/sync"},
      {"space, plus, slash, non-ASCII", "a b+c/é", "/api/v1/sync?since=a+b%2Bc%2F%C3%A9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM kv WHERE key = 'sync_cursor'");
    if (c.stored) sql("INSERT INTO kv (key, value) VALUES ('sync_cursor', '" + *c.stored + "')");
    clear_log();
    const auto reply = ok("full_sync");
    EXPECT_EQ(sync_requests(), std::vector<std::string>{c.want});
    EXPECT_EQ(cursor(), reply["cursor"]);  // a cursor the server does not know gets everything
  }
}

TEST_F(FullSyncTest, OfflineTheSnapshotNeedsASessionAndACachedProfile) {
  login();
  const auto live_url = server().url();
  restart_on(dead_url());
  EXPECT_EQ(error_of("full_sync"), "network") << "a fresh install has no profile to show";

  restart_on(live_url);
  const auto chat = seed_group({"hello"});
  const auto synced = ok("full_sync");
  restart_on(dead_url());
  const auto offline = ok("full_sync");
  EXPECT_EQ(offline, ok("get_local_snapshot"));
  EXPECT_EQ(offline["offline"], true);
  EXPECT_EQ(offline["profile"], synced["profile"]);
  EXPECT_EQ(offline["cursor"], synced["cursor"]);
  ASSERT_EQ(offline["chats"].size(), 1u);
  EXPECT_EQ(offline["chats"][0]["chat"]["id"], chat);
  EXPECT_EQ(offline["messages"], json::array());
  EXPECT_EQ(offline["reads"], json::array());

  restart_on(live_url);
  struct Case { const char* name; json fault; bool snapshot; std::string error; };
  const Case cases[] = {
      {"connection dropped", {{"mode", "drop"}}, true, ""},
      {"server error", {{"status", 500}}, false, "api 500 injected"},
      {"not JSON", {{"status", 200}, {"body", "<html/>"}}, false, "serialization"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fail_next("/sync", c.fault);
    if (c.snapshot) EXPECT_EQ(ok("full_sync")["offline"], true);
    else EXPECT_EQ(error_of("full_sync"), c.error);
    EXPECT_EQ(cursor(), synced["cursor"]);
  }
}

TEST_F(FullSyncTest, AReplyTheStoreRefusesKeepsThePreviousCursorSoTheChangesComeAgain) {
  login();
  seed_group({"one"});
  const auto before = ok("full_sync")["cursor"].get<std::string>();
  const auto missed_chat = seed_group({"two", "three"});
  sql("CREATE TRIGGER refuse BEFORE INSERT ON chat_summaries BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_EQ(error_of("full_sync"), "cache");
  EXPECT_EQ(cursor(), before);
  EXPECT_EQ(sql_one("SELECT count(*) FROM chat_summaries"), "1");
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "1");

  sql("DROP TRIGGER refuse");
  clear_log();
  ok("full_sync");
  EXPECT_EQ(sync_requests(), std::vector<std::string>{"/api/v1/sync?since=" + before});
  EXPECT_EQ(sql_one("SELECT count(*) FROM chat_summaries WHERE id = '" + missed_chat + "'"), "1");
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "3");
}

TEST_F(FullSyncTest, ACursorThatIsNoCursorIsNeitherKeptNorSent) {
  login();
  seed_group({"one"});
  const auto held = ok("full_sync")["cursor"].get<std::string>();
  const std::string huge(100 * 1024, 'x');
  fail_next("/sync", {{"status", 200}, {"body", json{{"cursor", huge}, {"profile", {{"id", "me"}}}}.dump()}});
  ok("full_sync");
  EXPECT_EQ(cursor(), held);
  clear_log();
  EXPECT_FALSE(ok("full_sync").contains("offline"));
  EXPECT_EQ(sync_requests(), std::vector<std::string>{"/api/v1/sync?since=" + held});

  // One an earlier build kept is not sent: the whole sync replaces it.
  sql("UPDATE kv SET value = '" + huge + "' WHERE key = 'sync_cursor'");
  clear_log();
  const auto whole = ok("full_sync");
  EXPECT_FALSE(whole.contains("offline"));
  EXPECT_EQ(sync_requests(), std::vector<std::string>{"/api/v1/sync"});
  EXPECT_EQ(cursor(), whole["cursor"]);
}

}  // namespace
}  // namespace korvallin::testing
