// Opening, schema version, key-value table and database failures of the local store.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/cache/local_store.hpp"
#include "store_fixture.hpp"

namespace korvallin::cache::testing {
namespace {

using nlohmann::json;

constexpr const char* kSchemaObjects =
    "SELECT type || ':' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name";
const std::vector<std::string> kExpectedObjects = {
    "table:chat_summaries", "table:deleted_messages", "table:drafts",  "index:idx_messages_chat_created", "index:idx_messages_local_id",
    "index:idx_outbox_chat", "table:kv",     "table:media_cache_meta",          "table:messages",
    "table:outbox",          "table:schema_meta", "table:users",
};

TEST_F(LocalStoreTest, FreshDirectoryGetsSchemaVersionAndMediaDir) {
  EXPECT_TRUE(fs::is_directory(dir_ / "media_cache"));
  EXPECT_EQ(store().media_dir(), dir_ / "media_cache");
  EXPECT_EQ(store().db_path(), db());
  EXPECT_EQ(sql(kSchemaObjects), kExpectedObjects);
  EXPECT_EQ(sql("SELECT key || '=' || value FROM schema_meta"), std::vector<std::string>{"version=2"});

  const std::string before = sql_one("SELECT group_concat(sql, ';') FROM sqlite_master");
  reopen();
  EXPECT_EQ(sql_one("SELECT group_concat(sql, ';') FROM sqlite_master"), before);
  EXPECT_EQ(sql("SELECT value FROM schema_meta"), std::vector<std::string>{"2"});
  expect_intact();
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The cache holds the user's messages: like every other data file it is the owner's only, and a
// data directory left open to others is closed rather than trusted.
TEST_F(LocalStoreTest, DataFilesAreOwnerOnlyAndAnOpenDataDirectoryIsClosed) {
  const auto data = dir_ / "open";
  fs::create_directories(data);
  ::chmod(data.c_str(), 0755);
  { std::ofstream(data / "cache.db"); }
  ::chmod((data / "cache.db").c_str(), 0644);
  auto opened = LocalStore::open(data);
  ASSERT_TRUE(opened) << opened.error().display();
  ASSERT_TRUE(opened->kv_put(opened->generation(), "k", 1));
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "media_cache"), 0700u);
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
    }
  }
  if (::geteuid() == 0) {  // only root can hand a directory to someone else
    const auto foreign = dir_ / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    auto refused = LocalStore::open(foreign);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("belongs to another user"), std::string::npos);
  }
}

fs::path damaged_copy(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto name = entry.path().filename().string();
    if (name.starts_with("cache.db.damaged-") && name.find('-', 17) == std::string::npos) return entry.path();
  }
  return {};
}

// A damaged cache.db must not stop every start: it is moved aside, the app starts with an empty
// cache, and the unsent messages that can still be read are kept.
TEST_F(LocalStoreTest, ADamagedFileIsMovedAsideAndItsOutboxSalvaged) {
  struct Case { const char* name; bool outbox_readable; };
  const Case cases[] = {{"not a database", false}, {"a damaged table beside a sound outbox", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    ASSERT_TRUE(store().upsert_outbox_item(gen(), {.local_id = "l1", .chat_id = "c1", .text = "hi",
                                                   .reply_to_id = std::nullopt, .created_at = "2024-01-01"}));
    const auto page_size = std::stoul(sql_one("PRAGMA page_size"));
    const auto meta_page = std::stoul(sql_one("SELECT rootpage FROM sqlite_master WHERE name = 'schema_meta'"));
    store_.reset();
    {
      std::fstream file(db(), std::ios::in | std::ios::out | std::ios::binary);
      const auto at = c.outbox_readable ? (meta_page - 1) * page_size : 0;
      file.seekp(static_cast<std::streamoff>(at));
      const std::string garbage(page_size, '\xA5');
      file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    reopen();
    EXPECT_FALSE(damaged_copy(dir_).empty());
    auto outbox = store().list_outbox_items();
    ASSERT_TRUE(outbox);
    EXPECT_EQ(outbox->size(), c.outbox_readable ? 1u : 0u);
    expect_intact();
    fs::remove(damaged_copy(dir_));
  }
}

TEST_F(LocalStoreTest, OpeningCreatesMissingDataDirectory) {
  auto opened = LocalStore::open(dir_ / "a" / "b");
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "cache.db"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "media_cache"));
}

TEST_F(LocalStoreTest, StoredVersionIsReplacedUnlessAValidTwoOrMore) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no version row
    const char* after;
  };
  const Case cases[] = {
      {"one", "1", "2"},          {"zero", "0", "2"},           {"negative", "-5", "2"},
      {"empty", "", "2"},         {"lone plus", "+", "2"},      {"lone minus", "-", "2"},
      {"leading space", " 3", "2"}, {"letters", "abc", "2"},   {"no row", nullptr, "2"},
      {"beyond int32", "2147483648", "2"}, {"two signs", "+-3", "2"}, {"two", "2", "2"},
      {"seventeen", "17", "17"},  {"plus three", "+3", "+3"}, {"int32 max", "2147483647", "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM schema_meta");
    if (c.stored) sql(std::string("INSERT INTO schema_meta VALUES ('version', '") + c.stored + "')");
    reopen();
    EXPECT_EQ(sql_one("SELECT value FROM schema_meta WHERE key = 'version'"), c.after);
  }
}

TEST_F(LocalStoreTest, KeyValueRoundTrips) {
  EXPECT_EQ(store().kv_get("profile").value(), std::nullopt);
  EXPECT_EQ(store().kv_get_text("sync_cursor").value(), std::nullopt);

  ASSERT_TRUE(store().kv_put(gen(), "profile", json::parse(R"({"z": 1, "a": {"y": [1, 2], "b": null}})")));
  EXPECT_EQ(sql_one("SELECT value FROM kv WHERE key = 'profile'"), R"({"a":{"b":null,"y":[1,2]},"z":1})");
  EXPECT_EQ(store().kv_get("profile").value(), json::parse(R"({"a":{"b":null,"y":[1,2]},"z":1})"));

  sql("UPDATE kv SET updated_at = '2000-01-01 00:00:00'");
  ASSERT_TRUE(store().kv_put(gen(), "profile", json{{"name", "second"}}));
  EXPECT_EQ(sql("SELECT value FROM kv"), std::vector<std::string>{R"({"name":"second"})"});
  EXPECT_NE(sql_one("SELECT updated_at FROM kv"), "2000-01-01 00:00:00");

  ASSERT_TRUE(store().kv_put(gen(), "settings", nullptr));
  auto null_value = store().kv_get("settings");
  ASSERT_TRUE(null_value && null_value->has_value());
  EXPECT_TRUE((*null_value)->is_null());

  ASSERT_TRUE(store().kv_put(gen(), "blocks", "text"));
  EXPECT_EQ(store().kv_get_text("blocks").value(), "\"text\"");

  const std::string cursor = "a b+c\n\xE2\x82\xAC{";
  ASSERT_TRUE(store().kv_put_text(gen(), "sync_cursor", cursor));
  EXPECT_EQ(store().kv_get_text("sync_cursor").value(), cursor);
  auto as_json = store().kv_get("sync_cursor");
  ASSERT_FALSE(as_json);
  EXPECT_TRUE(as_json.error().is<SerializationError>());
}

TEST_F(LocalStoreTest, ValueThatCannotBeWrittenIsSerializationErrorAndWritesNothing) {
  auto put = store().kv_put(gen(), "profile", json("\xFF\xFE"));
  ASSERT_FALSE(put);
  EXPECT_TRUE(put.error().is<SerializationError>());
  EXPECT_EQ(sql_one("SELECT count(*) FROM kv"), "0");
}

TEST(LocalStoreFailure, DataDirectoryThatIsAFileIsCacheError) {
  const fs::path dir = make_temp_dir();
  std::ofstream(dir / "file") << "x";
  auto opened = LocalStore::open(dir / "file");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().is<CacheError>());
  fs::remove_all(dir);
}

TEST(LocalStoreFailure, DatabaseCorruptedWhileOpenGivesCacheErrors) {
  const fs::path dir = make_temp_dir();
  auto store = LocalStore::open(dir);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->kv_put(store->generation(), "profile", json{{"id", "u1"}}));
  {
    std::fstream file(dir / "cache.db", std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(8192, '\x5A');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  auto read = store->kv_get("profile");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().is<CacheError>()) << read.error().display();
  auto write = store->upsert_message(store->generation(), json{{"id", "m"}, {"chat_id", "c"}});
  ASSERT_FALSE(write);
  EXPECT_TRUE(write.error().is<CacheError>()) << write.error().display();
  fs::remove_all(dir);
}

TEST_F(LocalStoreTest, DatabaseLockedByAnotherConnectionIsCacheError) {
  auto waiting = LocalStore::open(dir_, {.busy_timeout = std::chrono::milliseconds(50)});
  ASSERT_TRUE(waiting);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> other(raw, &sqlite3_close_v2);
  ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto write = waiting->kv_put_text(waiting->generation(), "sync_cursor", "c1");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().display(), "cache error: database is locked");
  auto read = waiting->list_outbox_items();
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().is<CacheError>());

  ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(waiting->kv_put_text(waiting->generation(), "sync_cursor", "c1"));
}

TEST_F(LocalStoreTest, WritersOnManyThreadsShareTheConnection) {
  std::vector<std::jthread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 100; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(store().upsert_message(gen(), json{{"id", id}, {"chat_id", "c"}, {"created_at", id}}));
        EXPECT_TRUE(store().kv_put_text(gen(), "sync_cursor", id));
        EXPECT_TRUE(store().list_cached_messages("c", std::nullopt, 10));
      }
    });
  }
  writers.clear();
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "400");
  expect_intact();
}

}  // namespace
}  // namespace korvallin::cache::testing
