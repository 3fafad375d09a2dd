#include "core/secure/token_store.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/secure/secure_fixture.hpp"

namespace korvallin {
namespace {

using testing::entries_of;
using testing::file_mode;
using testing::NoKeyringEnv;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

const Tokens kPair{.access_token = "access-1", .refresh_token = "refresh-1"};

class TokenStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path data_dir() const { return dir_.path() / "data" / "com.korvallin.app"; }
  std::filesystem::path token_file() const { return data_dir() / "tokens.json"; }
  DataProtector::Options protection() const { return {.key_file = dir_.path() / "config" / "data.key"}; }

  std::shared_ptr<TokenStore> open_store() {
    auto store = open_token_store(data_dir(), protection());
    EXPECT_TRUE(store) << store.error().display();
    return *store;
  }

  std::string unsealed_file() {
    auto protector = DataProtector::open(protection());
    auto plain = protector->unseal(read_bytes(token_file()));
    EXPECT_TRUE(plain) << plain.error().display();
    return plain.value_or("");
  }

  TempDir dir_;
  NoKeyringEnv no_keyring_{dir_.path()};
};

TEST_F(TokenStoreTest, OpenCreatesPrivateDataDirWithoutTouchingTheFile) {
  auto store = open_store();
  EXPECT_EQ(file_mode(data_dir()), 0700u);
  EXPECT_EQ(store->path(), token_file());
  EXPECT_EQ(store->load_tokens(), Tokens{});
  EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(TokenStoreTest, OpenOnARegularFileFails) {
  write_bytes(dir_.path() / "taken", "x");
  auto store = open_token_store(dir_.path() / "taken", protection());
  ASSERT_FALSE(store);
  EXPECT_TRUE(store.error().display().starts_with("create data dir: ")) << store.error().display();
}

TEST_F(TokenStoreTest, SavedPairIsSealedPrivateAndSurvivesARestart) {
  ASSERT_TRUE(open_store()->save_tokens(kPair));
  const std::string content = read_bytes(token_file());
  EXPECT_TRUE(DataProtector::is_sealed(content));
  EXPECT_EQ(content.find("access-1"), std::string::npos);
  EXPECT_EQ(file_mode(token_file()), 0600u);
  EXPECT_EQ(unsealed_file(), R"({"access_token":"access-1","refresh_token":"refresh-1"})");
  EXPECT_EQ(entries_of(data_dir()), std::vector<std::string>{"tokens.json"});

  EXPECT_EQ(open_store()->load_tokens(), kPair);
}

TEST_F(TokenStoreTest, PlainFileFromAnEarlierRunIsReadAndSealedAtOnce) {
  std::filesystem::create_directories(data_dir());
  write_bytes(token_file(), R"({"user":"u","access_token":"access-1","refresh_token":"refresh-1"})");

  EXPECT_EQ(open_store()->load_tokens(), kPair);
  EXPECT_TRUE(DataProtector::is_sealed(read_bytes(token_file())));
  EXPECT_EQ(unsealed_file(), R"({"access_token":"access-1","refresh_token":"refresh-1"})");
  EXPECT_EQ(file_mode(token_file()), 0600u);
  EXPECT_EQ(open_store()->load_tokens(), kPair);
}

TEST_F(TokenStoreTest, UnusableFileGivesNoSessionAndIsKept) {
  ASSERT_TRUE(open_store()->save_tokens(kPair));
  const std::string sealed = read_bytes(token_file());
  std::string tampered = sealed;
  tampered[tampered.size() / 2] ^= 0x01;

  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"truncated sealed file", sealed.substr(0, sealed.size() - 5)},
      {"changed sealed file", tampered},
      {"plain file lacking a token", R"({"access_token":"access-1"})"},
      {"foreign content", "\x89PNG\r\n\x1a\n binary"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(token_file(), c.content);
    EXPECT_EQ(open_store()->load_tokens(), Tokens{});
    EXPECT_EQ(read_bytes(token_file()), c.content);
  }
}

TEST_F(TokenStoreTest, FileSealedUnderAnotherKeyIsKept) {
  ASSERT_TRUE(open_store()->save_tokens(kPair));
  const std::string sealed = read_bytes(token_file());
  auto stranger = open_token_store(data_dir(), {.key_file = dir_.path() / "other.key"});
  ASSERT_TRUE(stranger);
  EXPECT_EQ((*stranger)->load_tokens(), Tokens{});
  EXPECT_EQ(read_bytes(token_file()), sealed);
  EXPECT_EQ(open_store()->load_tokens(), kPair);
}

TEST_F(TokenStoreTest, ClearDeletesTheFileIgnoresLaterWritesAndSaysWhenItStays) {
  auto store = open_store();
  ASSERT_TRUE(store->save_tokens(kPair));
  store->clear_token_file();
  EXPECT_FALSE(std::filesystem::exists(token_file()));
  EXPECT_EQ(store->load_tokens(), Tokens{});

  ASSERT_TRUE(open_store()->save_tokens(kPair));  // another writer, after the clear
  EXPECT_EQ(store->load_tokens(), Tokens{});
  store->clear_token_file();
  EXPECT_TRUE(store->clear_token_file()) << "a missing file is fine";
  std::filesystem::create_directories(token_file() / "kept");
  auto kept = store->clear_token_file();
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().display(), "delete tokens: Is a directory") << "a later start would find it";
  EXPECT_EQ(store->load_tokens(), Tokens{});
}

TEST_F(TokenStoreTest, FailedSaveKeepsPreviousPairAndLeavesNoPartialFile) {
  struct Case {
    const char* name;
    void (*break_store)(const std::filesystem::path& data_dir);
  };
  const Case cases[] = {
      {"data dir removed", [](const auto& d) { std::filesystem::remove_all(d); }},
      {"token path is a directory",
       [](const auto& d) {
         std::filesystem::remove(d / "tokens.json");
         std::filesystem::create_directory(d / "tokens.json");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_dir());
    auto store = open_store();
    ASSERT_TRUE(store->save_tokens(kPair));
    c.break_store(data_dir());

    auto saved = store->save_tokens({.access_token = "access-2", .refresh_token = "refresh-2"});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().display().starts_with("write tokens: ")) << saved.error().display();
    EXPECT_EQ(store->load_tokens(), kPair);
    if (std::filesystem::exists(data_dir())) {
      EXPECT_EQ(entries_of(data_dir()), std::vector<std::string>{"tokens.json"});
    }
  }
}

TEST_F(TokenStoreTest, WithoutAKeySavesFailAndPlainFilesStayReadable) {
  write_bytes(dir_.path() / "config", "a file where the key directory should be");
  std::filesystem::create_directories(data_dir());
  write_bytes(token_file(), R"({"access_token":"access-1","refresh_token":"refresh-1"})");

  auto store = open_store();
  EXPECT_EQ(store->load_tokens(), kPair);
  auto saved = store->save_tokens(kPair);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().display().starts_with("write tokens: ")) << saved.error().display();
  EXPECT_EQ(read_bytes(token_file()), R"({"access_token":"access-1","refresh_token":"refresh-1"})");
}

TEST_F(TokenStoreTest, RacingSavesLeaveFileAndCopyAgreeing) {
  auto store = open_store();
  std::vector<std::thread> savers;
  for (int i = 0; i < 8; ++i) {
    savers.emplace_back([&store, i] {
      for (int round = 0; round < 20; ++round) {
        const std::string n = std::to_string(i) + "-" + std::to_string(round);
        ASSERT_TRUE(store->save_tokens({.access_token = "a" + n, .refresh_token = "r" + n}));
      }
    });
  }
  for (auto& t : savers) t.join();
  EXPECT_EQ(open_store()->load_tokens(), store->load_tokens());
  EXPECT_EQ(entries_of(data_dir()), std::vector<std::string>{"tokens.json"});
}

}  // namespace
}  // namespace korvallin
