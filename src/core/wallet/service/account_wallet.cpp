#include "core/wallet/service/account_wallet.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/secure/private_dir.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;

// The receive address: the v5 wallet's, non-bounceable.
WalletResult<std::string> v5_text(const UnlockedKeys& keys) {
  auto address = ton::v5_wallet_address(keys.v5);
  if (!address) return std::unexpected(address.error());
  return format_friendly_address(*address, false, false);
}

}  // namespace

CreationLock::~CreationLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

void wipe_words(std::vector<std::string>& words) {
  for (auto& word : words) korvallin::wipe_secret(word);
  words.clear();
}

AccountWallet::AccountWallet(std::filesystem::path dir, WalletClocks clocks, ProtectorSource protector,
                             LockEpochSource lock_epoch)
    : dir_(std::move(dir)),
      clocks_(std::move(clocks)),
      protector_(std::move(protector)),
      lock_epoch_(std::move(lock_epoch)) {}

AccountWallet::~AccountWallet() {
  if (pending_phrase_) wipe_words(*pending_phrase_);
}

WalletResult<CreationLock> AccountWallet::creation_lock() const {
  if (auto made = create_private_directories(dir_); !made) {
    return wallet_failure(Kind::kStorage, "create data dir: " + made.error().display());
  }
  const auto path = dir_ / "wallet.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return wallet_failure(Kind::kStorage, "wallet lock: " + std::system_category().message(errno));
  CreationLock lock(fd);
  int rc = 0;
  while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) return wallet_failure(Kind::kStorage, "wallet lock: " + std::system_category().message(errno));
  return lock;
}

template <class F>
auto AccountWallet::with_keys(F&& f) const -> decltype(f(std::declval<const UnlockedKeys&>())) {
  std::lock_guard lock(keys_mu_);
  if (!keys_) return wallet_failure(Kind::kLocked);
  return f(*keys_);
}

bool AccountWallet::signing_open() const {
  if (!keys_) return false;
  const std::int64_t elapsed = clocks_.elapsed() - keys_stored_at_;
  return elapsed >= 0 && elapsed <= kUnlockedWindowSeconds;
}

template <class F>
auto AccountWallet::with_signing_keys(F&& f) const -> decltype(f(std::declval<const UnlockedKeys&>())) {
  std::lock_guard lock(keys_mu_);
  if (!signing_open()) return wallet_failure(Kind::kLocked);
  return f(*keys_);
}

bool AccountWallet::store_keys(UnlockedKeys keys, std::uint64_t since) {
  const std::int64_t stored_at = clocks_.elapsed();
  std::lock_guard lock(keys_mu_);
  // A lock bumps the epoch before it takes this mutex, so a set stored here under an old
  // epoch is still wiped by that lock.
  if (lock_epoch_() != since) return false;  // `keys` goes out of scope and wipes itself
  keys_.reset();
  keys_.emplace(std::move(keys));
  keys_stored_at_ = stored_at;
  return true;
}

void AccountWallet::lock() {
  {
    std::lock_guard lock(keys_mu_);
    keys_.reset();
  }
  log(LogLevel::kInfo, "wallet locked");
}

WalletResult<WalletStatus> AccountWallet::status() const {
  if (!vault_exists()) return WalletStatus{};
  auto meta = read_meta(meta_path());
  if (!meta) return std::unexpected(meta.error());
  if (!*meta) return wallet_failure(Kind::kNotFound);
  // Unlocked exactly while signing is open, on the same clock: the page never shows a wallet as
  // unlocked that then refuses to sign, nor as locked while it signs (a wall clock moved ahead).
  bool can_sign = false;
  {
    std::lock_guard lock(keys_mu_);
    can_sign = signing_open();
  }
  const bool unlocked = can_sign && (*meta)->mode == WalletMode::kStandard;
  return WalletStatus{.exists = true, .mode = (*meta)->mode, .unlocked = unlocked};
}

WalletResult<std::vector<std::string>> AccountWallet::generate_seed_preview() {
  if (vault_exists()) return wallet_failure(Kind::kAlreadyExists);
  auto words = generate_mnemonic();
  if (!words) return std::unexpected(words.error());
  std::vector<std::string> copy = *words;
  std::lock_guard lock(pending_mu_);
  if (pending_phrase_) wipe_words(*pending_phrase_);
  pending_phrase_ = std::move(*words);
  return copy;
}

std::optional<std::vector<std::string>> AccountWallet::take_pending_phrase() {
  std::lock_guard lock(pending_mu_);
  return std::exchange(pending_phrase_, std::nullopt);
}

WalletResult<void> AccountWallet::clear_local_wallet() {
  if (auto deleted = delete_vault(vault_path()); !deleted) return deleted;
  if (auto deleted = delete_meta(meta_path()); !deleted) return deleted;
  if (auto deleted = delete_verifier_records(verifier_records_path()); !deleted) return deleted;
  {
    std::lock_guard lock(keys_mu_);
    keys_.reset();
  }
  if (auto phrase = take_pending_phrase()) wipe_words(*phrase);
  log(LogLevel::kInfo, "wallet local state cleared (transferred to another device)");
  return {};
}

WalletResult<TronAddress> AccountWallet::unlocked_tron_address() const {
  return with_keys([](const UnlockedKeys& keys) -> WalletResult<TronAddress> { return keys.tron_address; });
}

WalletResult<std::string> AccountWallet::sign_tron_txid(std::string_view txid_hex) const {
  return with_signing_keys([&](const UnlockedKeys& keys) { return sign_tron_transaction(keys.tron, txid_hex); });
}

WalletResult<std::string> AccountWallet::unlocked_v4_address() const {
  return with_keys([](const UnlockedKeys& keys) -> WalletResult<std::string> {
    auto address = ton::v4_wallet_address(keys.v4);
    if (!address) return std::unexpected(address.error());
    return format_friendly_address(*address, true, false);
  });
}

WalletResult<std::pair<WalletResult<std::string>, std::string>> AccountWallet::unlocked_addresses() const {
  return with_keys([](const UnlockedKeys& keys) -> WalletResult<std::pair<WalletResult<std::string>, std::string>> {
    WalletResult<std::string> v5 = v5_text(keys);
    return std::pair(std::move(v5), encode_tron_address(keys.tron_address));
  });
}

WalletResult<std::string> AccountWallet::unlocked_v5_address_for_seqno() const {
  return with_keys(v5_text);
}

WalletResult<TonAddress> AccountWallet::unlocked_v5_account() const {
  return with_keys([](const UnlockedKeys& keys) { return ton::v5_wallet_address(keys.v5); });
}

WalletResult<std::pair<TonAddress, TonAddress>> AccountWallet::unlocked_ton_accounts() const {
  return with_keys([](const UnlockedKeys& keys) -> WalletResult<std::pair<TonAddress, TonAddress>> {
    auto v4 = ton::v4_wallet_address(keys.v4);
    if (!v4) return std::unexpected(v4.error());
    auto v5 = ton::v5_wallet_address(keys.v5);
    if (!v5) return std::unexpected(v5.error());
    return std::pair(*v4, *v5);
  });
}

namespace {

constexpr std::uint32_t kTransferValiditySeconds = 900;

std::uint32_t valid_until(std::int64_t now) {
  return static_cast<std::uint32_t>(now < 0 ? 0 : now) + kTransferValiditySeconds;
}

}  // namespace

WalletResult<ton::SignedTransfer> AccountWallet::sign_v4_transfer(std::uint32_t seqno, bool deployed,
                                                                  const ton::OutgoingMessage& message) const {
  const std::uint32_t until = valid_until(now());
  return with_signing_keys([&](const UnlockedKeys& keys) {
    return ton::build_v4_transfer(keys.v4, keys.ton.secret, seqno, deployed, until, message);
  });
}

WalletResult<ton::SignedTransfer> AccountWallet::sign_v5_transfer(std::uint32_t seqno, bool deployed,
                                                                  const ton::OutgoingMessage& message) const {
  const std::uint32_t until = valid_until(now());
  return with_signing_keys([&](const UnlockedKeys& keys) {
    return ton::build_v5_transfer(keys.v5, keys.ton.secret, seqno, deployed, until, std::span(&message, 1));
  });
}

WalletResult<DataKey> AccountWallet::copy_data_key() const {
  return with_keys([](const UnlockedKeys& keys) -> WalletResult<DataKey> {
    auto copy = DataKey::from_bytes(keys.data_key.raw());
    if (!copy) return internal_failure("data key copy");
    return std::move(*copy);
  });
}

}  // namespace korvallin::wallet
