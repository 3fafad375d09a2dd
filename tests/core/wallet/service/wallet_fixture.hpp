// A wallet service on a temporary root, with its own key file, settable clocks and no keyring.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/secure/secure_fixture.hpp"
#include "core/wallet/service/wallet_lifecycle.hpp"
#include "core/wallet/wallet_service.hpp"

namespace korvallin::testing {

inline const std::string kPhrase12 =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
inline const std::string kPhrase24 =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art";

class WalletServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }

  // A new process start: an empty registry on the same files.
  void restart() {
    service_.reset();
    WalletService::Options options;
    options.protection.key_file = home_.path() / "protection.key";
    options.protection.machine_id_file = home_.path() / "machine-id";
    options.clock = [this] {
      if (sign_out_at_next_clock_.exchange(false)) service_->lock_all();
      return now_.load();
    };
    options.elapsed_clock = [this] {
      if (sign_out_at_next_clock_.exchange(false)) service_->lock_all();
      return elapsed_.load();
    };
    service_ = std::make_unique<WalletService>(root(), options);
  }

  std::filesystem::path root() const { return home_.path() / "wallet"; }
  std::filesystem::path account_dir(const std::string& name) const { return root() / "accounts" / name; }
  std::shared_ptr<wallet::AccountWallet> account(const std::string& id) {
    auto found = service_->account_wallet_dir(id);
    EXPECT_TRUE(found.has_value()) << found.error().display();
    return *found;
  }
  std::string log_of(const std::string& name) const {
    return read_bytes(account_dir(name) / "diagnostics" / "wallet.log");
  }
  std::string address(const std::string& id, wallet::WalletNetwork network = wallet::WalletNetwork::kTon) {
    auto text = wallet::get_address(*service_, id, network, wallet::WalletCoin::kNative);
    EXPECT_TRUE(text.has_value()) << text.error().display();
    return text.value_or("");
  }

  TempDir home_;
  NoKeyringEnv no_keyring_{home_.path()};
  std::atomic<std::int64_t> now_{1'700'000'000};
  std::atomic<std::int64_t> elapsed_{500};  // seconds since boot, suspend counted
  // Set, the next read of either clock signs out first (every wallet locked), as a sign-out that
  // arrives while an operation runs.
  std::atomic<bool> sign_out_at_next_clock_{false};
  std::unique_ptr<WalletService> service_;
};

inline WalletError::Kind kind_of(const auto& result) { return result.error().kind(); }

}  // namespace korvallin::testing
