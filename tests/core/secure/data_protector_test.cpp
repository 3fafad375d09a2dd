#include "core/secure/data_protector.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/secure/damaged_key.hpp"
#include "core/secure/key_source.hpp"
#include "core/secure/secure_fixture.hpp"

namespace korvallin {
namespace {

using testing::entries_of;
using testing::file_mode;
using testing::NoKeyringEnv;
using testing::read_bytes;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_bytes;

class DataProtectorTest : public ::testing::Test {
 protected:
  std::filesystem::path key_file() const { return dir_.path() / "config" / "com.korvallin.app" / "data.key"; }

  DataProtector open_protector(const std::filesystem::path& file, const std::filesystem::path& sealed_dir = {}) {
    auto protector = DataProtector::open({.key_file = file, .sealed_dir = sealed_dir});
    EXPECT_TRUE(protector) << protector.error().display();
    return std::move(*protector);
  }

  TempDir dir_;
  NoKeyringEnv no_keyring_{dir_.path()};
};

TEST_F(DataProtectorTest, SealsAndUnsealsAnyBytes) {
  const DataProtector protector = open_protector(key_file());
  const std::string inputs[] = {"", R"({"access_token":"a","refresh_token":"r"})",
                                std::string("\0\xff\x01 binary", 10), std::string(1 << 20, 'x')};
  for (const auto& plain : inputs) {
    SCOPED_TRACE(plain.size());
    auto sealed = protector.seal(plain);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(DataProtector::is_sealed(*sealed));
    if (!plain.empty()) {
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    auto unsealed = protector.unseal(*sealed);
    ASSERT_TRUE(unsealed) << unsealed.error().display();
    EXPECT_EQ(*unsealed, plain);
  }
}

TEST_F(DataProtectorTest, EachSealUsesAFreshNonce) {
  const DataProtector protector = open_protector(key_file());
  EXPECT_NE(*protector.seal("same text"), *protector.seal("same text"));
}

TEST_F(DataProtectorTest, AnyChangedOrMissingByteIsRefused) {
  const DataProtector protector = open_protector(key_file());
  const std::string sealed = *protector.seal("secret session");
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string changed = sealed;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_FALSE(protector.unseal(changed)) << "byte " << i;
    EXPECT_FALSE(protector.unseal(sealed.substr(0, i))) << "cut at " << i;
  }
  EXPECT_FALSE(protector.unseal(sealed + "x"));
  EXPECT_FALSE(protector.unseal(R"({"access_token":"a"})"));
}

TEST_F(DataProtectorTest, AnotherKeyOrMachineCannotUnseal) {
  write_bytes(dir_.path() / "machine-a", "0123456789abcdef0123456789abcdef\n");
  write_bytes(dir_.path() / "machine-b", "fedcba9876543210fedcba9876543210\n");
  auto open_with = [&](const std::filesystem::path& key, const char* machine) {
    auto protector = DataProtector::open({.key_file = key, .machine_id_file = dir_.path() / machine});
    EXPECT_TRUE(protector);
    return std::move(*protector);
  };
  const std::string sealed = *open_with(key_file(), "machine-a").seal("secret");
  EXPECT_EQ(*open_with(key_file(), "machine-a").unseal(sealed), "secret");
  EXPECT_FALSE(open_with(dir_.path() / "other.key", "machine-a").unseal(sealed));
  EXPECT_FALSE(open_with(key_file(), "machine-b").unseal(sealed));
  EXPECT_FALSE(open_with(key_file(), "no-machine-id").unseal(sealed));

  const DataProtector unbound = open_with(key_file(), "no-machine-id");
  EXPECT_EQ(*unbound.unseal(*unbound.seal("still sealed")), "still sealed");
}

TEST_F(DataProtectorTest, WithoutKeyringKeyFileIsCreatedPrivateAndReused) {
  // Both ways a keyring can be missing: a bus address that leads nowhere, and no bus at all.
  struct Case {
    const char* name;
    std::optional<std::string> bus;
  };
  const Case cases[] = {{"dead bus address", "unix:path=" + (dir_.path() / "no-bus").string()},
                        {"no bus configured", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.bus);
    const auto file = dir_.path() / c.name / "app" / "data.key";
    const DataProtector first = open_protector(file);
    EXPECT_EQ(read_bytes(file).size(), 32u);
    EXPECT_EQ(file_mode(file), 0600u);
    EXPECT_EQ(file_mode(file.parent_path()), 0700u);

    const std::string key_before = read_bytes(file);
    const DataProtector second = open_protector(file);
    EXPECT_EQ(read_bytes(file), key_before);
    EXPECT_EQ(*second.unseal(*first.seal("kept across starts")), "kept across starts");
  }
}

// A key file of the wrong size would otherwise refuse every later sign-in until the user deleted
// it by hand: it goes aside with what it sealed (kept, should the old key turn up), and the rest
// of the data stays where it is.
TEST_F(DataProtectorTest, DamagedKeyFileIsMovedAsideWithWhatItSealedAndReplaced) {
  namespace fs = std::filesystem;
  const fs::path data = dir_.path() / "data";
  const std::string sealed = "KVSEALED\x01 sealed under the lost key";
  for (const auto* dir : {"wallet/u1", "media_cache"}) fs::create_directories(data / dir);
  write_bytes(data / "tokens.json", sealed);
  write_bytes(data / "wallet" / "u1" / "wallet_device.pepper", sealed);
  write_bytes(data / "media_cache" / "clip.bin", sealed);
  write_bytes(data / "cache.db", "SQLite format 3");
  fs::create_directories(key_file().parent_path());
  write_bytes(key_file(), "short");

  ::testing::internal::CaptureStderr();
  const DataProtector fresh = open_protector(key_file(), data);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_bytes(key_file()).size(), 32u);
  EXPECT_EQ(log.find("short"), std::string::npos);
  EXPECT_NE(log.find("2 sealed files"), std::string::npos) << log;

  const auto key_dir = entries_of(key_file().parent_path());
  ASSERT_EQ(key_dir.size(), 2u);
  EXPECT_TRUE(key_dir[1].starts_with("data.key.damaged-")) << key_dir[1];
  EXPECT_EQ(read_bytes(key_file().parent_path() / key_dir[1]), "short");
  const auto top = entries_of(data);
  EXPECT_EQ(top.size(), 4u);  // cache.db, damaged-key-*, media_cache, wallet
  const fs::path aside = data / top[1];
  EXPECT_TRUE(top[1].starts_with("damaged-key-")) << top[1];
  EXPECT_EQ(read_bytes(aside / "tokens.json"), sealed);
  EXPECT_EQ(read_bytes(aside / "wallet" / "u1" / "wallet_device.pepper"), sealed);
  EXPECT_FALSE(fs::exists(data / "wallet" / "u1" / "wallet_device.pepper"));
  EXPECT_EQ(read_bytes(data / "media_cache" / "clip.bin"), sealed);
  EXPECT_EQ(read_bytes(data / "cache.db"), "SQLite format 3");

  const DataProtector again = open_protector(key_file(), data);
  EXPECT_EQ(*again.unseal(*fresh.seal("kept")), "kept");
}

// Two rescues within one second (a key damaged again at once) keep both keys and all they sealed.
TEST_F(DataProtectorTest, RescuesInTheSameSecondReplaceNothingTheOtherMovedAside) {
  namespace fs = std::filesystem;
  const fs::path data = dir_.path() / "data";
  fs::create_directories(key_file().parent_path());
  fs::create_directories(data);
  for (const std::string round : {"one", "two"}) {
    write_bytes(key_file(), "key " + round);
    write_bytes(data / "tokens.json", "KVSEALED\x01 " + round);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(move_damaged_key_aside(key_file(), data).has_value());
    ::testing::internal::GetCapturedStderr();
  }
  std::multiset<std::string> keys, sealed;
  for (const auto& entry : fs::directory_iterator(key_file().parent_path())) keys.insert(read_bytes(entry.path()));
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (entry.is_regular_file()) sealed.insert(read_bytes(entry.path()));
  }
  EXPECT_EQ(keys, (std::multiset<std::string>{"key one", "key two"}));
  EXPECT_EQ(sealed, (std::multiset<std::string>{"KVSEALED\x01 one", "KVSEALED\x01 two"}));
}

TEST_F(DataProtectorTest, UnwritableKeyLocationFails) {
  write_bytes(dir_.path() / "not-a-dir", "x");
  EXPECT_FALSE(DataProtector::open({.key_file = dir_.path() / "not-a-dir" / "data.key"}));
}

TEST_F(DataProtectorTest, DefaultKeyFileFollowsXdgConfigHome) {
  struct Case {
    const char* name;
    std::optional<std::string> config_home;
    std::filesystem::path want;
  };
  const Case cases[] = {
      {"absolute XDG_CONFIG_HOME", (dir_.path() / "xdg").string(), dir_.path() / "xdg"},
      {"relative XDG_CONFIG_HOME is ignored", "relative/config", dir_.path() / "home" / ".config"},
      {"unset", std::nullopt, dir_.path() / "home" / ".config"},
  };
  ScopedEnv home("HOME", (dir_.path() / "home").string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
    auto file = default_key_file();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, c.want / "com.korvallin.app" / "data-protection.key");
  }

  ScopedEnv config("XDG_CONFIG_HOME", (dir_.path() / "xdg").string());
  open_protector({});
  EXPECT_EQ(read_bytes(dir_.path() / "xdg" / "com.korvallin.app" / "data-protection.key").size(), 32u);
}

}  // namespace
}  // namespace korvallin
