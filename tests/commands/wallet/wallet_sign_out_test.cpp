// A sign-out that arrives while the wallet command still derives its keys: no wallet is left
// unlocked after it.
#include <future>
#include <latch>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "commands/wallet_backup.hpp"
#include "commands/wallet_frame.hpp"
#include "core/secure/token_store.hpp"
#include "core/wallet/service/wallet_files.hpp"
#include "core/wallet/service/wallet_fixture.hpp"
#include "dispatch/dispatcher.hpp"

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

// The backup code's commands wait for the wallet pool before they unlock: a sign-out in that
// wait counts, as it does for the wallet's own commands.
TEST_F(EnsureUnlockedTest, ASignOutWhileABackupCodeCommandWaitsForThePoolLeavesTheWalletLocked) {
  ASSERT_TRUE(wallet::restore(*service_, "ann", wallet::WalletMode::kStandard, kPhrase12).has_value());
  service_->lock_all();
  boost::asio::io_context loop;
  auto tokens = open_token_store(home_.path() / "data", {.key_file = home_.path() / "protection.key",
                                                          .machine_id_file = home_.path() / "machine-id"});
  ASSERT_TRUE(tokens.has_value()) << tokens.error().display();
  // Nothing listens there: a request would fail, but none may be made.
  auto client = api::new_api_client(loop.get_executor(), "http://127.0.0.1:9", *tokens);
  ASSERT_TRUE(client->set_tokens({"h.eyJ1aWQiOiJhbm4ifQ.s", "r"}).has_value());  // {"uid":"ann"}
  dispatch::Dispatcher dispatcher(loop.get_executor());
  commands::register_wallet_backup(dispatcher, *client, *service_);

  std::promise<void> release;
  const std::shared_future<void> held = release.get_future().share();
  std::latch busy(2);  // both pool threads held, so the command's work queues behind them
  for (int i = 0; i < 2; ++i) {
    boost::asio::post(service_->pool(), [&busy, held] {
      busy.count_down();
      held.wait();
    });
  }
  busy.wait();
  std::optional<std::pair<bool, nlohmann::json>> answer;
  shell::Invocation inv("wallet_backup_register_seed_verifier", nlohmann::json{{"mnemonic", kPhrase12}},
                        [&answer](bool ok, std::string text) { answer.emplace(ok, nlohmann::json::parse(text)); });
  const bool taken = dispatcher.dispatch(inv);
  loop.poll();  // the command runs up to its wait for the pool
  service_->lock_all();
  release.set_value();
  while (!answer && loop.run_one() > 0) {
  }

  ASSERT_TRUE(taken);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->first);
  EXPECT_EQ(answer->second.value("kind", ""), "locked") << answer->second.dump();
  EXPECT_FALSE(account("ann")->status()->unlocked);
  EXPECT_FALSE(std::filesystem::exists(account_dir("ann") / wallet::kVerifierRecordsFile));
}

}  // namespace
}  // namespace korvallin::testing
