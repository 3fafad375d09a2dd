#include <gtest/gtest.h>

#include "wallet_fixture.hpp"

namespace korvallin::testing {
namespace {

using wallet::WalletMode;
using Kind = WalletError::Kind;

TEST(AccountDirName, KeepsPlainIdsAndEncodesEverythingElse) {
  const struct {
    std::string id;
    std::optional<std::string> name;
  } cases[] = {
      {"user-42_A.b", "user-42_A.b"},
      {"ann@mail", "ann%40mail"},
      {"ann#mail", "ann%23mail"},
      {"ann%40mail", "ann%2540mail"},
      {"абв", "%D0%B0%D0%B1%D0%B2"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"a/../b", "a%2F..%2Fb"},
      {std::string("a\0b", 3), "a%00b"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(wallet::account_dir_name(c.id), c.name) << c.id;
}

using RegistryTest = WalletServiceTest;

TEST_F(RegistryTest, OneRecordPerAccountAndNoFilesUntilAWalletIsWritten) {
  auto first = account("ann");
  EXPECT_EQ(account("ann"), first);
  EXPECT_NE(account("ann@x"), account("ann#x"));
  EXPECT_EQ(service_->account_wallet_dir("").error().kind(), Kind::kInternal);
  EXPECT_FALSE(std::filesystem::exists(root()));
  ASSERT_TRUE(wallet::restore(*service_, "..", WalletMode::kStandard, kPhrase12).has_value());
  EXPECT_TRUE(std::filesystem::exists(account_dir("%2E%2E") / "wallet.vault"));
  EXPECT_EQ(entries_of(root()), std::vector<std::string>{"accounts"});
}

class LegacyMigrationTest : public WalletServiceTest {
 protected:
  // A wallet of an earlier version, kept in the root: made as an account's, then moved there.
  void make_legacy_wallet(bool with_pepper) {
    ASSERT_TRUE(wallet::restore(*service_, "maker", WalletMode::kStandard, kPhrase12).has_value());
    legacy_address_ = address("maker");
    for (const char* name : {"wallet.vault", "wallet_meta.json", "wallet_device.pepper"}) {
      if (!with_pepper && std::string(name) == "wallet_device.pepper") continue;
      std::filesystem::copy_file(account_dir("maker") / name, root() / name);
    }
    std::filesystem::remove_all(root() / "accounts");
    restart();
  }
  std::string legacy_address_;
};

TEST_F(LegacyMigrationTest, TheFirstAccountTakesTheLegacyWalletOnce) {
  make_legacy_wallet(true);
  ASSERT_TRUE(wallet::unlock(*service_, "ann@x").has_value());
  EXPECT_EQ(address("ann@x"), legacy_address_);
  EXPECT_EQ(read_bytes(root() / "legacy_wallet_migrated_to"), "ann@x");
  EXPECT_NE(log_of("ann%40x").find("INFO  legacy shared wallet migrated to this account"), std::string::npos);
  EXPECT_EQ(file_mode(account_dir("ann%40x") / "wallet.vault"), 0600u);

  EXPECT_EQ(wallet::unlock(*service_, "bob").error().kind(), Kind::kNotFound);
  restart();
  EXPECT_EQ(wallet::unlock(*service_, "bob").error().kind(), Kind::kNotFound);
}

TEST_F(LegacyMigrationTest, WithoutAPepperTheCopyCannotBeUnwrapped) {
  make_legacy_wallet(false);
  auto unlocked = wallet::unlock(*service_, "ann");
  ASSERT_FALSE(unlocked.has_value());
  EXPECT_EQ(unlocked.error().detail(), "decryption failed (wrong key or corrupted data)");
  EXPECT_TRUE(std::filesystem::exists(root() / "legacy_wallet_migrated_to"));
}

TEST_F(LegacyMigrationTest, NothingMovesWithoutALegacyMetaOrAfterTheMarker) {
  make_legacy_wallet(true);
  std::filesystem::rename(root() / "wallet_meta.json", root() / "meta.aside");
  EXPECT_EQ(wallet::unlock(*service_, "ann").error().kind(), Kind::kNotFound);
  EXPECT_FALSE(std::filesystem::exists(root() / "legacy_wallet_migrated_to"));

  std::filesystem::rename(root() / "meta.aside", root() / "wallet_meta.json");
  write_bytes(root() / "legacy_wallet_migrated_to", "someone");
  EXPECT_EQ(wallet::unlock(*service_, "carol").error().kind(), Kind::kNotFound);
}

}  // namespace
}  // namespace korvallin::testing
