// The wallet on a real Secret Service: run by scripts/with-private-keyring.sh (a private bus and
// an unlocked gnome-keyring); skipped elsewhere, where the bus-less tests cover the key file.
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/secure/keyring.hpp"
#include "core/secure/secure_fixture.hpp"
#include "core/wallet/service/wallet_lifecycle.hpp"

namespace korvallin::testing {
namespace {

using wallet::WalletMode;

TEST(KeyringWallet, ThePepperIsSealedUnderTheKeyringKey) {
  if (std::getenv("KORVALLIN_PRIVATE_KEYRING") == nullptr) GTEST_SKIP() << "needs scripts/with-private-keyring.sh";
  ASSERT_TRUE(lookup_keyring_key().answered);
  TempDir home;
  WalletService::Options options;
  options.protection.key_file = home.path() / "protection.key";
  options.protection.machine_id_file = home.path() / "machine-id";
  std::string address;
  {
    WalletService service(home.path() / "wallet", options);
    ASSERT_TRUE(wallet::create(service, "ann", WalletMode::kStandard).has_value());
    address = wallet::get_address(service, "ann", wallet::WalletNetwork::kTon, wallet::WalletCoin::kNative).value();
  }
  EXPECT_FALSE(std::filesystem::exists(options.protection.key_file));  // the key lives in the keyring
  EXPECT_TRUE(lookup_keyring_key().key.has_value());

  WalletService restarted(home.path() / "wallet", options);
  auto unlocked = wallet::unlock(restarted, "ann");
  ASSERT_TRUE(unlocked.has_value()) << unlocked.error().display();
  EXPECT_EQ(wallet::get_address(restarted, "ann", wallet::WalletNetwork::kTon, wallet::WalletCoin::kUsdt).value(),
            address);
}

}  // namespace
}  // namespace korvallin::testing
