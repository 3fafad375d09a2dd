// The wallet service: per-account wallet state under one lock. Holds no wallets until
// a wallet is created or unlocked; sign-in and sign-out lock them all.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace korvallin {

class WalletService {
 public:
  // Keeps the path only; the directory is created when a wallet is first written.
  explicit WalletService(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }

  // Drops every unlocked key. Any thread.
  void lock_all();

 private:
  struct AccountWallet {};

  std::filesystem::path dir_;
  std::mutex mu_;
  std::map<std::string, AccountWallet> wallets_;  // guarded by mu_
};

}  // namespace korvallin
