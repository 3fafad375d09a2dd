// A sign-out that arrives while the wallet command still derives its keys: no wallet is left
// unlocked after it.
#include <gtest/gtest.h>

#include "commands/wallet_frame.hpp"
#include "core/wallet/service/wallet_fixture.hpp"

namespace korvallin::testing {
namespace {

using EnsureUnlockedTest = WalletServiceTest;

TEST_F(EnsureUnlockedTest, ASignOutDuringTheUnlockLeavesTheWalletLocked) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", wallet::WalletMode::kStandard, kPhrase12).has_value());
  service_->lock_all();
  sign_out_at_next_clock_ = true;  // the status read inside the command comes after the sign-out
  auto done = commands::ensure_unlocked(*service_, "ann");
  EXPECT_FALSE(sign_out_at_next_clock_);
  EXPECT_FALSE(account("ann")->status()->unlocked);
  EXPECT_EQ(account("ann")->unlocked_addresses().error().kind(), WalletError::Kind::kLocked);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind(), WalletError::Kind::kLocked);

  ASSERT_TRUE(commands::ensure_unlocked(*service_, "ann").has_value());
  EXPECT_TRUE(account("ann")->status()->unlocked);
}

}  // namespace
}  // namespace korvallin::testing
