// Clearing at its three depths, and the storage figures measured on a tree the test builds.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "core/cache/storage_usage.hpp"
#include "store_fixture.hpp"

namespace korvallin::cache::testing {
namespace {

using nlohmann::json;

void write_file(const fs::path& path, std::size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'm');
}

class LocalStoreClearingTest : public LocalStoreTest {
 protected:
  void SetUp() override {
    LocalStoreTest::SetUp();
    ASSERT_TRUE(store().kv_put(gen(), "profile", json{{"id", "me"}}));
    ASSERT_TRUE(store().kv_put_text(gen(), "sync_cursor", "c9"));
    ASSERT_TRUE(store().upsert_outbox_item(gen(), {"l1", "chat", "hi", std::nullopt, "t1"}));
    ASSERT_TRUE(store().upsert_chat_summary(gen(), json{{"id", "chat"}, {"peer", {{"id", "u1"}}}}));
    ASSERT_TRUE(store().upsert_message(gen(), json{{"id", "m1"}, {"chat_id", "chat"}}));
    ASSERT_TRUE(store().upsert_draft(gen(), json::array({{{"chat_id", "chat"}, {"text", "d"}}})));
    sql("INSERT INTO media_cache_meta (url, local_path) VALUES ('https://x/a', 'a')");
    write_file(store().media_dir() / "a.jpg", 5);
    write_file(store().media_dir() / "sub" / "deep" / "b.bin", 10);
  }

  // Row counts of kv, outbox, users, chat_summaries, messages, drafts, media_cache_meta, schema_meta.
  std::string counts() const {
    return sql_one("SELECT (SELECT count(*) FROM kv) || (SELECT count(*) FROM outbox) || "
                   "(SELECT count(*) FROM users) || (SELECT count(*) FROM chat_summaries) || "
                   "(SELECT count(*) FROM messages) || (SELECT count(*) FROM drafts) || "
                   "(SELECT count(*) FROM media_cache_meta) || (SELECT count(*) FROM schema_meta)");
  }
  std::size_t media_entries() const {
    return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(dir_ / "media_cache"), {}));
  }
};

TEST_F(LocalStoreClearingTest, EachClearingKeepsWhatItShould) {
  ASSERT_EQ(counts(), "21111111");

  ASSERT_TRUE(store().clear_local_tables());
  EXPECT_EQ(counts(), "21000001");
  EXPECT_EQ(media_entries(), 4u);

  ASSERT_TRUE(store().upsert_message(gen(), json{{"id", "m1"}, {"chat_id", "chat"}}));
  ASSERT_TRUE(store().clear_local_storage());
  EXPECT_EQ(counts(), "21000001");
  EXPECT_EQ(media_entries(), 0u);
  EXPECT_TRUE(fs::is_directory(store().media_dir()));
  EXPECT_EQ(store().kv_get_text("sync_cursor").value(), "c9");

  ASSERT_TRUE(store().clear_session_data());
  EXPECT_EQ(counts(), "00000001");
  EXPECT_EQ(sql_one("SELECT value FROM schema_meta WHERE key = 'version'"), "2");
  reopen();
  EXPECT_EQ(counts(), "00000001");
  expect_intact();
}

TEST_F(LocalStoreClearingTest, SignOutKeepsMediaFiles) {
  ASSERT_TRUE(store().clear_session_data());
  EXPECT_EQ(counts(), "00000001");
  EXPECT_EQ(media_entries(), 4u);
}

TEST_F(LocalStoreClearingTest, ClearingStorageCompactsTheFile) {
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(store().upsert_message(gen(), json{{"id", "bulk" + std::to_string(i)}, {"chat_id", "chat"},
                                                   {"text", std::string(2000, 'x')}}));
  }
  const auto grown = fs::file_size(db());
  ASSERT_TRUE(store().clear_local_storage());
  const auto usage = measure_storage_usage(store()).value();
  EXPECT_LT(usage.local_data_bytes, grown / 4);
  EXPECT_EQ(usage.local_data_bytes, fs::file_size(db()));
  EXPECT_EQ(usage.to_json().dump(), Json({{"total_bytes", usage.local_data_bytes}, {"media_bytes", 0},
                                          {"local_data_bytes", usage.local_data_bytes}, {"files_count", 0}})
                                        .dump());
}

TEST_F(LocalStoreClearingTest, FailedStatementStopsTheClearing) {
  // The sign-out and the clearing for another account fail whole, at the first table they empty and at the last.
  struct Case {
    const char* name;
    const char* table;
    std::function<Result<void>()> clear;
  };
  const Case cases[] = {
      {"sign-out, first table", "kv", [this] { return store().clear_session_data(); }},
      {"sign-out, last table", "media_cache_meta", [this] { return store().clear_session_data(); }},
      {"another account, first table", "kv", [this] { return store().hold_for_user("u2", "u1"); }},
      {"another account, last table", "media_cache_meta", [this] { return store().hold_for_user("u2", "u1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql(fmt::format("CREATE TRIGGER keep BEFORE DELETE ON {} BEGIN SELECT RAISE(ABORT, 'kept'); END;", c.table));
    const StoreGeneration session = gen();
    auto cleared = c.clear();
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().display(), "cache error: kept");
    EXPECT_EQ(counts(), "21111111");
    EXPECT_EQ(gen(), session);  // the clearing stopped, so the session's writes still land
    sql("DROP TRIGGER keep");
  }

  sql("CREATE TRIGGER keep_messages BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'messages are kept'); END;");

  auto cleared = store().clear_local_tables();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().display(), "cache error: messages are kept");
  EXPECT_EQ(counts(), "21001111");  // users and chat_summaries went before the failure
}

TEST_F(LocalStoreClearingTest, TheStoreIsHeldForOneUserAtATime) {
  const auto held_by = [this] { return sql_one("SELECT value FROM schema_meta WHERE key = 'user_id'"); };
  struct Step {
    const char* name;
    std::optional<std::string> user;
    std::string counts;  // kv, outbox, record tables, schema_meta rows afterwards
    std::string held;
  };
  const Step steps[] = {
      {"a store from before users were recorded is kept for the saved sign-in's user", "u1", "21111112", "u1"},
      {"the same user keeps it", "u1", "21111112", "u1"},
      {"another user finds it empty", "u2", "00000002", "u2"},
      {"an unknown user finds it empty too", std::nullopt, "00000002", ""},
      {"and a known one after it", "u1", "00000002", "u1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const StoreGeneration before = gen();
    ASSERT_TRUE(store().hold_for_user(step.user, "u1"));
    EXPECT_EQ(counts(), step.counts);
    EXPECT_EQ(held_by(), step.held);
    if (step.counts.starts_with("0")) {
      EXPECT_NE(gen(), before) << "writes begun for the earlier user are dropped";
      ASSERT_TRUE(store().kv_put(gen(), "profile", json{{"id", "next"}}));
    }
  }
  reopen();
  ASSERT_TRUE(store().hold_for_user("u1", std::nullopt));
  EXPECT_EQ(store().kv_get("profile").value(), json({{"id", "next"}})) << "kept across a restart";
}

// A store without a record, or with a damaged one, is another account's unless the saved sign-in
// it ran with shows the same user.
TEST_F(LocalStoreClearingTest, AStoreOfNoKnownOwnerIsKeptOnlyForTheSavedSignInsUser) {
  struct Case {
    const char* name;
    const char* record;  // SQL value of the record; null: none
    std::optional<std::string> saved;
    bool kept;
  };
  const Case cases[] = {
      {"no record, no saved sign-in", nullptr, std::nullopt, false},
      {"no record, the saved sign-in of another", nullptr, "u2", false},
      {"no record, the saved sign-in of this user", nullptr, "u1", true},
      {"a damaged record", "x'7531'", "u1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM schema_meta WHERE key = 'user_id'");
    if (c.record != nullptr) sql(std::string("INSERT INTO schema_meta (key, value) VALUES ('user_id', ") + c.record + ")");
    ASSERT_TRUE(store().upsert_outbox_item(gen(), {"l1", "chat", "hi", std::nullopt, "t1"}));
    ASSERT_TRUE(store().hold_for_user("u1", c.saved));
    EXPECT_EQ(sql_one("SELECT count(*) FROM outbox"), c.kept ? "1" : "0") << "the earlier account's queued message";
    EXPECT_EQ(sql_one("SELECT count(*) FROM chat_summaries"), c.kept ? "1" : "0");
    EXPECT_EQ(sql_one("SELECT value FROM schema_meta WHERE key = 'user_id'"), "u1");
    if (!c.kept) {
      ASSERT_TRUE(store().upsert_chat_summary(gen(), json{{"id", "chat"}}));
    }
  }
}

// Marks a file immutable, so that not even root can delete it, until the guard ends.
class ImmutableFile {
 public:
  explicit ImmutableFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) { set(FS_IMMUTABLE_FL); }
  ~ImmutableFile() {
    set(0);
    ::close(fd_);
  }
  bool held() const { return held_; }

 private:
  void set(int flags) { held_ = fd_ >= 0 && ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0 && flags != 0; }
  int fd_;
  bool held_ = false;
};

TEST_F(LocalStoreClearingTest, MediaFileThatCannotBeDeletedStopsBeforeCompaction) {
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(store().upsert_message(gen(), json{{"id", "bulk" + std::to_string(i)}, {"chat_id", "chat"},
                                                   {"text", std::string(2000, 'x')}}));
  }
  ImmutableFile locked(store().media_dir() / "sub" / "deep" / "b.bin");
  if (!locked.held()) GTEST_SKIP() << "cannot mark files immutable here";

  auto cleared = store().clear_local_storage();
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().is<OtherError>()) << cleared.error().display();
  EXPECT_EQ(counts(), "21000001");
  EXPECT_TRUE(fs::exists(store().media_dir() / "sub" / "deep" / "b.bin"));
  EXPECT_NE(sql_one("PRAGMA freelist_count"), "0");  // not compacted
}

TEST(StorageUsageTest, WalksTheMediaTree) {
  const fs::path dir = make_temp_dir();
  const fs::path media = dir / "media_cache";
  const fs::path db = dir / "cache.db";

  struct Case {
    const char* name;
    std::function<void()> change;
    const char* figures;
  };
  const Case cases[] = {
      {"nothing there", [] {}, R"({"total_bytes":0,"media_bytes":0,"local_data_bytes":0,"files_count":0})"},
      {"media is a plain file", [&] { write_file(media, 7); },
       R"({"total_bytes":0,"media_bytes":0,"local_data_bytes":0,"files_count":0})"},
      {"files at two depths",
       [&] {
         fs::remove(media);
         write_file(media / "top.jpg", 5);
         write_file(media / "sub" / "a", 10);
         write_file(media / "sub" / "b", 20);
         fs::create_directories(media / "empty");
       },
       R"({"total_bytes":35,"media_bytes":35,"local_data_bytes":0,"files_count":3})"},
      {"links are skipped",
       [&] {
         fs::create_symlink(media / "sub" / "a", media / "link-to-file");
         fs::create_directory_symlink(media / "sub", media / "link-to-dir");
       },
       R"({"total_bytes":35,"media_bytes":35,"local_data_bytes":0,"files_count":3})"},
      {"empty database file", [&] { write_file(db, 0); },
       R"({"total_bytes":35,"media_bytes":35,"local_data_bytes":0,"files_count":3})"},
      {"database counted", [&] { write_file(db, 100); },
       R"({"total_bytes":135,"media_bytes":35,"local_data_bytes":100,"files_count":3})"},
      {"database path is a directory", [&] { fs::remove(db); fs::create_directory(db); },
       R"({"total_bytes":35,"media_bytes":35,"local_data_bytes":0,"files_count":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    auto usage = measure_storage_usage(media, db);
    ASSERT_TRUE(usage) << usage.error().display();
    EXPECT_EQ(usage->to_json().dump(), c.figures);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvallin::cache::testing
