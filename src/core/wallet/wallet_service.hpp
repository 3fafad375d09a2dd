// The wallet service: the registry of account wallets used since start-up (one record per
// account, kept until the process ends), the per-user protection of their peppers, and the
// two-thread pool that the Argon2id work of unlocking and creating runs on, away from the
// runtime's threads. Sign-in and sign-out lock every wallet.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/thread_pool.hpp>

#include "core/secure/data_protector.hpp"
#include "core/wallet/service/account_wallet.hpp"

namespace korvallin {

class WalletService {
 public:
  struct Options {
    DataProtector::Options protection;
    wallet::UnixClock clock = wallet::system_unix_seconds;
    // Measures the signing window.
    wallet::ElapsedClock elapsed_clock = wallet::boot_seconds;
  };

  // Keeps the path only; the directories are created when a wallet is first written.
  explicit WalletService(std::filesystem::path dir) : WalletService(std::move(dir), Options()) {}
  WalletService(std::filesystem::path dir, Options options);
  ~WalletService();

  const std::filesystem::path& dir() const { return dir_; }
  boost::asio::thread_pool& pool() { return pool_; }

  // The account's wallet record, made on first use; that first use also moves the wallet an
  // earlier version kept in the root into this account's directory, once per computer.
  WalletResult<std::shared_ptr<wallet::AccountWallet>> account_wallet_dir(std::string_view account_id);

  // Wipes the keys of every account wallet made so far, each logging "wallet locked", and
  // counts one more lock, so keys still being derived for an earlier start are dropped. Any thread.
  void lock_all();
  // The number of locks so far: taken when a command begins, given to create, restore and unlock.
  std::uint64_t lock_epoch() const { return lock_epoch_.load(); }

 private:
  Result<const DataProtector*> protector();
  WalletResult<void> migrate_legacy(const std::filesystem::path& account_dir, std::string_view account_id);

  std::filesystem::path dir_;
  Options options_;
  std::atomic<std::uint64_t> lock_epoch_{0};
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<wallet::AccountWallet>> wallets_;  // guarded by mu_
  std::mutex migrate_mu_;  // one migration at a time, so two accounts never both take the legacy wallet
  std::mutex protector_mu_;
  std::optional<DataProtector> protector_;  // guarded by protector_mu_
  boost::asio::thread_pool pool_{2};
};

namespace wallet {

// The account's directory name: ASCII letters, digits, "_", "-" and "." as they are, every other
// byte as "%XX", and a name of dots only wholly encoded, so no two ids share a directory and
// none names "." or "..". An empty id has no directory (nullopt).
std::optional<std::string> account_dir_name(std::string_view account_id);

}  // namespace wallet
}  // namespace korvallin
