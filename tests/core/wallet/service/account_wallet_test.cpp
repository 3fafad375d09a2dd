#include "core/wallet/service/account_wallet.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "wallet_fixture.hpp"

namespace korvallin::testing {
namespace {

using wallet::WalletMode;
using Kind = WalletError::Kind;

using AccountWalletTest = WalletServiceTest;

TEST_F(AccountWalletTest, AccessorsNeedHeldKeys) {
  auto ann = account("ann");
  EXPECT_EQ(ann->unlocked_tron_address().error().kind(), Kind::kLocked);
  EXPECT_EQ(ann->unlocked_addresses().error().kind(), Kind::kLocked);
  EXPECT_EQ(ann->unlocked_ton_accounts().error().kind(), Kind::kLocked);
  EXPECT_EQ(ann->sign_tron_txid(std::string(64, 'a')).error().kind(), Kind::kLocked);
  const wallet::ton::OutgoingMessage message{};
  EXPECT_EQ(ann->sign_v4_transfer(1, true, message).error().kind(), Kind::kLocked);

  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  auto addresses = ann->unlocked_addresses();
  ASSERT_TRUE(addresses.has_value());
  EXPECT_TRUE(addresses->first->starts_with("UQ")) << *addresses->first;  // v5, non-bounceable
  EXPECT_TRUE(addresses->second.starts_with("T"));
  EXPECT_TRUE(ann->unlocked_v4_address()->starts_with("EQ"));
  EXPECT_EQ(ann->unlocked_v5_address_for_seqno().value(), *addresses->first);
  EXPECT_EQ(ann->sign_tron_txid(std::string(64, 'a'))->size(), 130u);
  EXPECT_TRUE(ann->sign_v4_transfer(1, true, message).has_value());
  EXPECT_TRUE(ann->sign_v5_transfer(0, false, message).has_value());

  ann->lock();
  ann->lock();  // already locked: logged again
  EXPECT_EQ(ann->unlocked_v5_account().error().kind(), Kind::kLocked);
  const std::string log = log_of("ann");
  EXPECT_NE(log.find("INFO  wallet locked\n[1700000000] INFO  wallet locked\n"), std::string::npos) << log;
}

TEST_F(AccountWalletTest, TransfersAreValidForFifteenMinutesFromTheClock) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  const std::vector<std::string> words = wallet::split_mnemonic(kPhrase12).value();
  auto keys = wallet::derive_wallet_keys(wallet::seed_from_words(words).value(), wallet::generate_data_key().value());
  ASSERT_TRUE(keys.has_value());
  const wallet::ton::OutgoingMessage message{};
  for (const std::int64_t t : {std::int64_t{1'700'000'000}, std::int64_t{0x1'0000'0000} + 5}) {
    now_ = t;
    ASSERT_TRUE(wallet::unlock(*service_, "ann").has_value());  // signing needs an unlock within the hour
    const auto expected =
        wallet::ton::build_v4_transfer(keys->v4, keys->ton.secret, 3, true, static_cast<std::uint32_t>(t) + 900, message);
    EXPECT_EQ(account("ann")->sign_v4_transfer(3, true, message)->boc, expected->boc) << t;
  }
}

TEST_F(AccountWalletTest, StatusCountsTheHourSinceTheLastUnlock) {
  ASSERT_TRUE(wallet::restore(*service_, "std", WalletMode::kStandard, kPhrase12).has_value());
  ASSERT_TRUE(wallet::restore(*service_, "adv", WalletMode::kAdvanced, kPhrase24).has_value());
  const std::int64_t created = elapsed_;
  const struct {
    std::int64_t elapsed;
    bool standard_unlocked;
  } cases[] = {{0, true}, {3600, true}, {3601, false}};
  for (const auto& c : cases) {
    elapsed_ = created + c.elapsed;
    auto standard = account("std")->status();
    ASSERT_TRUE(standard.has_value());
    EXPECT_EQ(standard->unlocked, c.standard_unlocked) << c.elapsed;
    EXPECT_EQ(standard->mode, WalletMode::kStandard);
    auto advanced = account("adv")->status();
    EXPECT_FALSE(advanced->unlocked) << c.elapsed;  // advanced wallets always report locked
    EXPECT_TRUE(advanced->exists);
  }
  elapsed_ = created;
  account("std")->lock();
  EXPECT_FALSE(account("std")->status()->unlocked);
  EXPECT_FALSE(account("nobody")->status()->exists);

  std::filesystem::remove(account_dir("std") / "wallet_meta.json");
  EXPECT_EQ(account("std")->status().error().kind(), Kind::kNotFound);
  write_bytes(account_dir("std") / "wallet_meta.json", "{");
  EXPECT_EQ(account("std")->status().error().kind(), Kind::kStorage);
}

TEST_F(AccountWalletTest, SigningNeedsAnUnlockWithinTheHourWhateverTheSystemClockSays) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  auto ann = account("ann");
  const wallet::ton::OutgoingMessage message{};
  const auto signs = [&] {
    const bool v4 = ann->sign_v4_transfer(1, true, message).has_value();
    const bool v5 = ann->sign_v5_transfer(1, true, message).has_value();
    const bool tron = ann->sign_tron_txid(std::string(64, 'a')).has_value();
    EXPECT_TRUE(v4 == v5 && v5 == tron);
    return v4 && v5 && tron;
  };
  const std::int64_t unlocked_at = elapsed_;
  const std::int64_t wall_at = now_;
  const struct {
    const char* name;
    std::int64_t elapsed;
    std::int64_t wall;
    bool open;
  } cases[] = {
      {"the last second", 3600, 3600, true},
      {"an hour and a second", 3601, 3601, false},
      {"system clock set back a day", 3601, -86400, false},
      {"system clock set forward a day", 10, 86400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    elapsed_ = unlocked_at + c.elapsed;
    now_ = wall_at + c.wall;
    EXPECT_EQ(signs(), c.open);
    EXPECT_EQ(ann->status()->unlocked, c.open) << "the status tells what signing will do";
    if (!c.open) {
      EXPECT_EQ(ann->sign_v5_transfer(1, true, message).error().kind(), Kind::kLocked);
    }
  }
  EXPECT_TRUE(ann->unlocked_addresses().has_value()) << "reading its own addresses needs no fresh unlock";
  ASSERT_TRUE(wallet::unlock(*service_, "ann").has_value());
  EXPECT_TRUE(signs());
}

TEST_F(AccountWalletTest, SeedPreviewKeepsTheLastListUntilAVaultExists) {
  auto ann = account("ann");
  auto first = ann->generate_seed_preview();
  auto second = ann->generate_seed_preview();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->size(), 12u);
  EXPECT_NE(*first, *second);
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  EXPECT_EQ(ann->generate_seed_preview().error().kind(), Kind::kAlreadyExists);
  EXPECT_EQ(ann->take_pending_phrase(), *second);
}

TEST_F(AccountWalletTest, ClearingRemovesTheWalletButKeepsPepperAndLog) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  auto ann = account("ann");
  std::filesystem::remove(ann->vault_path());
  ASSERT_TRUE(ann->clear_local_wallet().has_value());
  EXPECT_FALSE(wallet::file_exists(ann->meta_path()));
  EXPECT_TRUE(wallet::file_exists(account_dir("ann") / "wallet_device.pepper"));
  EXPECT_EQ(ann->unlocked_addresses().error().kind(), Kind::kLocked);
  EXPECT_NE(log_of("ann").find("INFO  wallet local state cleared (transferred to another device)"), std::string::npos);
}

// Run under ThreadSanitizer (make tsan): status, address, lock and unlock at once. An unlock that
// a lock overtakes answers Locked; any other outcome is a fault.
TEST_F(AccountWalletTest, ConcurrentUnlockLockStatusAndAddress) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", WalletMode::kStandard, kPhrase12).has_value());
  const std::string expected = address("ann");
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        auto unlocked = wallet::unlock(*service_, "ann");
        if (!unlocked) {
          EXPECT_EQ(unlocked.error().kind(), Kind::kLocked);
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 50; ++i) service_->lock_all();
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 50; ++i) {
      EXPECT_TRUE(account("ann")->status().has_value());
      auto text = wallet::get_address(*service_, "ann", wallet::WalletNetwork::kTon, wallet::WalletCoin::kUsdt);
      if (text) EXPECT_EQ(*text, expected);
      else EXPECT_EQ(text.error().kind(), Kind::kLocked);
    }
  });
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace korvallin::testing
