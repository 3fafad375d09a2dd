#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "core/wallet/service/backup_blob.hpp"
#include "wallet_fixture.hpp"

namespace korvallin::testing {
namespace {

using wallet::WalletMode;
using Kind = WalletError::Kind;

using LifecycleTest = WalletServiceTest;

std::string meta_text(const std::filesystem::path& dir) { return read_bytes(dir / "wallet_meta.json"); }

TEST_F(LifecycleTest, StandardCreateWritesOwnerOnlyFilesAndUnlocks) {
  ASSERT_TRUE(wallet::create(*service_, "ann", WalletMode::kStandard).has_value());
  const auto dir = account_dir("ann");
  for (const char* name : {"wallet.vault", "wallet_meta.json", "wallet_device.pepper", "diagnostics/wallet.log"}) {
    EXPECT_EQ(file_mode(dir / name), 0600u) << name;
  }
  EXPECT_EQ(file_mode(dir), 0700u);
  auto meta = wallet::read_meta(dir / "wallet_meta.json");
  ASSERT_TRUE(meta && *meta);
  EXPECT_EQ((*meta)->created_at, (*meta)->last_unlock_at);
  EXPECT_EQ((*meta)->device_id.size(), 32u);
  EXPECT_TRUE(account("ann")->status()->unlocked);
  EXPECT_EQ(log_of("ann"), "[1700000000] INFO  wallet created (mode=Standard)\n");
  EXPECT_EQ(wallet::create(*service_, "ann", WalletMode::kStandard).error().kind(), Kind::kAlreadyExists);
}

TEST_F(LifecycleTest, AdvancedCreateTakesThePreviewedPhraseOnce) {
  EXPECT_EQ(wallet::create(*service_, "ann", WalletMode::kAdvanced).error().display(),
            "internal wallet error: advanced setup: no pending seed phrase");
  auto words = account("ann")->generate_seed_preview();
  ASSERT_TRUE(words.has_value());
  ASSERT_TRUE(wallet::create(*service_, "ann", WalletMode::kAdvanced).has_value());
  const std::string created = address("ann");

  std::string phrase;
  for (const auto& w : *words) phrase += (phrase.empty() ? "" : " ") + w;
  ASSERT_TRUE(wallet::restore(*service_, "twin", WalletMode::kStandard, phrase).has_value());
  EXPECT_EQ(address("twin"), created);

  ASSERT_TRUE(account("ann")->clear_local_wallet().has_value());
  EXPECT_EQ(wallet::create(*service_, "ann", WalletMode::kAdvanced).error().kind(), Kind::kInternal);
}

TEST_F(LifecycleTest, RestoreAcceptsValidPhrasesOnlyAndWritesNothingOnRefusal) {
  ASSERT_TRUE(wallet::restore(*service_, "a12", WalletMode::kStandard, "  " + kPhrase12 + "\n").has_value());
  ASSERT_TRUE(wallet::restore(*service_, "a24", WalletMode::kAdvanced, kPhrase24).has_value());
  EXPECT_NE(address("a12"), address("a24"));
  const std::string broken = kPhrase12.substr(0, kPhrase12.size() - 5) + "abandon";
  EXPECT_EQ(wallet::restore(*service_, "bad", WalletMode::kStandard, broken).error().kind(), Kind::kInvalidMnemonic);
  EXPECT_FALSE(std::filesystem::exists(account_dir("bad")));
}

TEST_F(LifecycleTest, UnlockAfterARestartGivesTheSameKeys) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  const std::string ton = address("ann");
  const std::string tron = address("ann", wallet::WalletNetwork::kTrc);
  restart();
  EXPECT_EQ(wallet::get_address(*service_, "ann", wallet::WalletNetwork::kTon, wallet::WalletCoin::kUsdt).error().kind(),
            Kind::kLocked);
  now_ += 100;
  ASSERT_TRUE(wallet::unlock(*service_, "ann").has_value());
  EXPECT_EQ(address("ann"), ton);
  EXPECT_EQ(address("ann", wallet::WalletNetwork::kTrc), tron);
  EXPECT_EQ(wallet::read_meta(account_dir("ann") / "wallet_meta.json")->value().last_unlock_at, now_.load());
  ASSERT_TRUE(wallet::unlock(*service_, "ann").has_value());  // again: keys replaced, logged again
  const std::string log = log_of("ann");
  EXPECT_NE(log.find("[1700000100] INFO  wallet unlocked\n[1700000100] INFO  wallet unlocked\n"), std::string::npos)
      << log;
}

TEST_F(LifecycleTest, KeysDerivedAcrossALockAreDropped) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  const auto began = service_->lock_epoch();
  service_->lock_all();  // a sign-out while the operations below still derive their keys
  EXPECT_EQ(kind_of(wallet::unlock(*service_, "ann", began)), Kind::kLocked);
  EXPECT_FALSE(account("ann")->status()->unlocked);
  EXPECT_EQ(account("ann")->unlocked_addresses().error().kind(), Kind::kLocked);
  ASSERT_TRUE(wallet::restore(*service_, "bob", WalletMode::kStandard, kPhrase24, began).has_value());
  EXPECT_TRUE(account("bob")->status()->exists);
  EXPECT_EQ(account("bob")->unlocked_addresses().error().kind(), Kind::kLocked) << "created, but left locked";

  ASSERT_TRUE(wallet::unlock(*service_, "ann").has_value()) << "an unlock begun after the lock holds";
  EXPECT_TRUE(account("ann")->status()->unlocked);
}

TEST_F(LifecycleTest, UnlockFailuresAreLoggedWithTheirDisplayText) {
  EXPECT_EQ(wallet::unlock(*service_, "ann").error().kind(), Kind::kNotFound);
  EXPECT_EQ(log_of("ann"), "[1700000000] WARN  unlock failed: wallet has not been created yet\n");

  ASSERT_TRUE(wallet::restore(*service_, "bob", WalletMode::kStandard, kPhrase12).has_value());
  const auto meta_path = account_dir("bob") / "wallet_meta.json";
  auto meta = wallet::read_meta(meta_path)->value();
  meta.desktop_salt.reset();
  ASSERT_TRUE(wallet::write_meta(meta_path, meta).has_value());
  EXPECT_EQ(wallet::unlock(*service_, "bob").error().kind(), Kind::kInternal);
  EXPECT_NE(log_of("bob").find("WARN  unlock failed: internal wallet error: missing desktop salt\n"),
            std::string::npos);

  std::filesystem::remove(meta_path);
  EXPECT_EQ(wallet::unlock(*service_, "bob").error().kind(), Kind::kNotFound);

  const auto vault_path = account_dir("bob") / "wallet.vault";
  ASSERT_TRUE(wallet::write_meta(meta_path, meta).has_value());
  for (const char* bad : {"", "{\"version\":1", "[1,2]"}) {
    write_bytes(vault_path, bad);
    auto unlocked = wallet::unlock(*service_, "bob");
    ASSERT_FALSE(unlocked.has_value()) << bad;
    EXPECT_EQ(unlocked.error().kind(), Kind::kStorage) << bad;
  }
}

TEST_F(LifecycleTest, AnAccountPathThatIsAFileIsAStorageFailureAndStaysAsItIs) {
  std::filesystem::create_directories(root() / "accounts");
  write_bytes(account_dir("ann"), "not a directory");
  EXPECT_EQ(wallet::create(*service_, "ann", WalletMode::kStandard).error().kind(), Kind::kStorage);
  EXPECT_EQ(wallet::unlock(*service_, "ann").error().kind(), Kind::kNotFound);
  EXPECT_EQ(read_bytes(account_dir("ann")), "not a directory");
}

TEST_F(LifecycleTest, AMetaThatCannotBeRewrittenDoesNotUndoTheUnlock) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  restart();
  const auto dir = account_dir("ann");
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto unlocked = wallet::unlock(*service_, "ann");
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  ASSERT_TRUE(unlocked.has_value()) << unlocked.error().display();
  EXPECT_FALSE(address("ann").empty());
}

TEST_F(LifecycleTest, BackupRestoreKeepsTheSeedAndLogsTwice) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kAdvanced, kPhrase24).has_value());
  auto blob = wallet::create_backup_blob(*account("ann"), "long enough");
  ASSERT_TRUE(blob.has_value()) << blob.error().display();
  EXPECT_EQ(blob->second, wallet::device_id(account_dir("ann") / "wallet_meta.json").value());

  EXPECT_EQ(wallet::restore_from_backup(*service_, "bob", blob->first, "wrong pass").error().kind(),
            Kind::kInvalidBackupPassword);
  EXPECT_FALSE(std::filesystem::exists(account_dir("bob")));
  ASSERT_TRUE(wallet::restore_from_backup(*service_, "bob", blob->first, "long enough").has_value());
  EXPECT_EQ(address("bob"), address("ann"));
  EXPECT_NE(meta_text(account_dir("bob")).find("\"mode\":\"standard\""), std::string::npos);
  EXPECT_EQ(log_of("bob"),
            "[1700000000] INFO  wallet created (mode=Standard)\n"
            "[1700000000] INFO  wallet restored from encrypted backup\n");

  account("ann")->lock();
  EXPECT_EQ(wallet::create_backup_blob(*account("ann"), "long enough").error().kind(), Kind::kLocked);
}

TEST_F(LifecycleTest, RacingCreatorsLeaveOneWalletThatUnlocks) {
  for (int round = 0; round < 4; ++round) {
    const std::string id = "race" + std::to_string(round);
    WalletResult<void> outcomes[2] = {WalletResult<void>(), WalletResult<void>()};
    std::thread a([&] { outcomes[0] = wallet::create(*service_, id, WalletMode::kStandard); });
    std::thread b([&] { outcomes[1] = wallet::restore(*service_, id, WalletMode::kStandard, kPhrase12); });
    a.join();
    b.join();
    ASSERT_NE(outcomes[0].has_value(), outcomes[1].has_value()) << round;
    const auto& loser = outcomes[0] ? outcomes[1] : outcomes[0];
    EXPECT_EQ(loser.error().kind(), Kind::kAlreadyExists);
    const std::string winner = address(id);
    restart();
    ASSERT_TRUE(wallet::unlock(*service_, id).has_value());
    EXPECT_EQ(address(id), winner);
  }
}

}  // namespace
}  // namespace korvallin::testing
