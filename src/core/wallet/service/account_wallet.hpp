// One account's wallet on this computer: its directory and files, its key slot (the unlocked
// keys, none while locked) and its pending seed phrase, each slot behind its own mutex.
// Shared by reference counting; every method may be called from any thread. No slot lock is
// held across a file operation, and the two slots are never locked together.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/async/async_lock.hpp"
#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/domain/keys.hpp"
#include "core/wallet/domain/records.hpp"
#include "core/wallet/service/wallet_clock.hpp"
#include "core/wallet/service/wallet_files.hpp"
#include "core/wallet/service/wallet_log.hpp"

namespace korvallin::wallet {

// Held from the check that no vault exists until a new vault is committed; it keeps out other
// threads and other processes alike (an exclusive lock on a file of the account directory).
class CreationLock {
 public:
  explicit CreationLock(int fd) : fd_(fd) {}
  CreationLock(CreationLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  CreationLock& operator=(CreationLock&&) = delete;
  ~CreationLock();

 private:
  int fd_;
};

// A wallet counts as unlocked for the page, and may sign, this long after its last unlock.
inline constexpr std::int64_t kUnlockedWindowSeconds = 3600;

struct WalletClocks {
  UnixClock unix_time;   // file times, log lines, transfer expiry
  ElapsedClock elapsed;  // the unlock window of signing and the status, which no change of the
                         // system clock may stretch or shorten
};

// The count of wallet-wide locks (sign-in, sign-out, the lock command) so far. Keys derived by
// an operation that began before a later lock are dropped instead of stored.
using LockEpochSource = std::function<std::uint64_t()>;

class AccountWallet {
 public:
  AccountWallet(std::filesystem::path dir, WalletClocks clocks, ProtectorSource protector, LockEpochSource lock_epoch);
  ~AccountWallet();
  AccountWallet(const AccountWallet&) = delete;
  AccountWallet& operator=(const AccountWallet&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path vault_path() const { return dir_ / kVaultFile; }
  std::filesystem::path meta_path() const { return dir_ / kMetaFile; }
  std::filesystem::path verifier_records_path() const { return dir_ / kVerifierRecordsFile; }
  bool vault_exists() const { return file_exists(vault_path()); }
  std::int64_t now() const { return clocks_.unix_time(); }
  void log(LogLevel level, std::string_view message) const { wallet_log(dir_, now(), level, message); }
  WalletResult<Pepper> pepper() const { return load_or_create_pepper(dir_, protector_); }
  WalletResult<CreationLock> creation_lock() const;
  // Held by a send from its seqno read until the chain or the relay took the transfer, so two
  // sends of one account never sign the same seqno.
  async::AsyncLock& send_lock() const { return send_lock_; }

  std::uint64_t lock_epoch() const { return lock_epoch_(); }
  // Puts a key set into the slot, the one there before wiped, unless a lock came after
  // `since`: then the new set is wiped instead and false answered.
  bool store_keys(UnlockedKeys keys, std::uint64_t since);
  // Wipes the held keys, if any, and logs "wallet locked" either way.
  void lock();
  WalletResult<WalletStatus> status() const;
  // 12 new words, kept as the pending phrase; AlreadyExists once a vault exists.
  WalletResult<std::vector<std::string>> generate_seed_preview();
  // The pending phrase, leaving none behind.
  std::optional<std::vector<std::string>> take_pending_phrase();
  // Deletes the vault and the meta file, wipes the keys and drops the pending phrase.
  WalletResult<void> clear_local_wallet();

  // Each fails with Locked while no keys are held; the signing ones also once the unlock
  // window has passed since the keys were stored, on the elapsed clock.
  WalletResult<TronAddress> unlocked_tron_address() const;
  WalletResult<std::string> sign_tron_txid(std::string_view txid_hex) const;
  WalletResult<std::string> unlocked_v4_address() const;
  // The v5 address text (non-bounceable), or its failure, and the TRON address text.
  WalletResult<std::pair<WalletResult<std::string>, std::string>> unlocked_addresses() const;
  WalletResult<std::string> unlocked_v5_address_for_seqno() const;
  WalletResult<TonAddress> unlocked_v5_account() const;
  WalletResult<std::pair<TonAddress, TonAddress>> unlocked_ton_accounts() const;  // v4, v5
  // Signed external messages valid until now + 900 s (the time truncated to 32 bits); `deployed`
  // false attaches the state init.
  WalletResult<ton::SignedTransfer> sign_v4_transfer(std::uint32_t seqno, bool deployed,
                                                     const ton::OutgoingMessage& message) const;
  WalletResult<ton::SignedTransfer> sign_v5_transfer(std::uint32_t seqno, bool deployed,
                                                     const ton::OutgoingMessage& message) const;
  // A copy of the data key, for sealing a backup outside the lock.
  WalletResult<DataKey> copy_data_key() const;

 private:
  template <class F>
  auto with_keys(F&& f) const -> decltype(f(std::declval<const UnlockedKeys&>()));
  template <class F>
  auto with_signing_keys(F&& f) const -> decltype(f(std::declval<const UnlockedKeys&>()));
  // Keys are held and were stored within the window; under keys_mu_.
  bool signing_open() const;

  std::filesystem::path dir_;
  WalletClocks clocks_;
  ProtectorSource protector_;
  LockEpochSource lock_epoch_;
  mutable std::mutex keys_mu_;
  std::optional<UnlockedKeys> keys_;  // guarded by keys_mu_
  std::int64_t keys_stored_at_ = 0;   // guarded by keys_mu_; on the elapsed clock
  std::mutex pending_mu_;
  std::optional<std::vector<std::string>> pending_phrase_;  // guarded by pending_mu_
  mutable async::AsyncLock send_lock_;
};

// Overwrites every word before the list goes.
void wipe_words(std::vector<std::string>& words);

}  // namespace korvallin::wallet
