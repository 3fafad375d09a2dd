#include "core/wallet/service/wallet_lifecycle.hpp"

#include <fmt/format.h>

#include "core/wallet/service/backup_blob.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;

// Stores a new vault and meta for `seed` and leaves the account unlocked. The caller holds the
// creation lock and has seen no vault. The meta is written first, so a vault never exists
// without it; the vault is committed without replacing one. After a lock later than `since` the
// wallet is created but its keys are dropped: it stays locked, as the lock left every wallet.
WalletResult<void> write_new_vault(AccountWallet& account, const Seed& seed, WalletMode mode, std::uint64_t since) {
  auto data_key = generate_data_key();
  if (!data_key) return std::unexpected(data_key.error());
  auto pepper = account.pepper();
  if (!pepper) return std::unexpected(pepper.error());
  auto wrapped = wrap_data_key(*pepper, *data_key);
  if (!wrapped) return std::unexpected(wrapped.error());
  auto copy = DataKey::from_bytes(data_key->raw());
  if (!copy) return internal_failure("data key copy");
  auto keys = derive_wallet_keys(seed, std::move(*copy));
  if (!keys) return std::unexpected(keys.error());
  const std::int64_t now = account.now();
  const WalletMeta meta{.mode = mode,
                        .created_at = now,
                        .last_unlock_at = now,
                        .desktop_salt = wrapped->salt_base64,
                        .device_id = new_device_id()};
  if (auto written = write_meta(account.meta_path(), meta); !written) return std::unexpected(written.error());
  auto committed = commit_new_vault(account.vault_path(), *wrapped, *data_key, seed, now);
  if (!committed) return std::unexpected(committed.error());
  if (!*committed) return wallet_failure(Kind::kAlreadyExists);
  account.store_keys(std::move(*keys), since);
  account.log(LogLevel::kInfo, fmt::format("wallet created (mode={})", debug_name(mode)));
  return {};
}

WalletResult<void> create_wallet(AccountWallet& account, std::vector<std::string> words, WalletMode mode,
                                 std::uint64_t since) {
  auto seed = seed_from_words(words);
  wipe_words(words);
  if (!seed) return std::unexpected(seed.error());
  return write_new_vault(account, *seed, mode, since);
}

// The account, while it has no vault yet.
WalletResult<std::shared_ptr<AccountWallet>> account_without_vault(WalletService& service,
                                                                   std::string_view account_id) {
  auto account = service.account_wallet_dir(account_id);
  if (!account) return std::unexpected(account.error());
  if ((*account)->vault_exists()) return wallet_failure(Kind::kAlreadyExists);
  return std::move(*account);
}

// Takes the creation lock and looks again: another thread or process may have won meanwhile.
// Nothing is written before this point, so a refused phrase leaves no file behind.
WalletResult<CreationLock> lock_for_creation(const AccountWallet& account) {
  auto lock = account.creation_lock();
  if (!lock) return std::unexpected(lock.error());
  if (account.vault_exists()) return wallet_failure(Kind::kAlreadyExists);
  return std::move(*lock);
}

WalletResult<void> create_locked(AccountWallet& account, std::vector<std::string> words, WalletMode mode,
                                 std::uint64_t since) {
  auto lock = lock_for_creation(account);
  if (!lock) {
    wipe_words(words);
    return std::unexpected(lock.error());
  }
  return create_wallet(account, std::move(words), mode, since);
}

WalletResult<void> unlock_account(AccountWallet& account, std::uint64_t since) {
  if (!account.vault_exists()) return wallet_failure(Kind::kNotFound);
  auto meta = read_meta(account.meta_path());
  if (!meta) return std::unexpected(meta.error());
  if (!*meta) return wallet_failure(Kind::kNotFound);
  auto vault = read_vault(account.vault_path());
  if (!vault) return std::unexpected(vault.error());
  auto wrapped = wrapped_key_bytes(*vault);
  if (!wrapped) return std::unexpected(wrapped.error());
  auto data_key = unwrap_data_key(vault->wrap_method, *wrapped, (*meta)->desktop_salt,
                                  [&account] { return account.pepper(); });
  if (!data_key) return std::unexpected(data_key.error());
  auto plain = open_seed(*vault, *data_key);
  if (!plain) return std::unexpected(plain.error());
  Seed seed;
  const bool full = plain->size() == seed.bytes.size();
  if (full) std::copy(plain->begin(), plain->end(), seed.bytes.begin());
  korvallin::wipe_secret(*plain);
  if (!full) return internal_failure("decrypted seed has unexpected length");
  auto keys = derive_wallet_keys(seed, std::move(*data_key));
  if (!keys) return std::unexpected(keys.error());
  if (!account.store_keys(std::move(*keys), since)) return wallet_failure(Kind::kLocked);
  // The keys are held now: a meta that cannot be rewritten only costs the time of this unlock.
  if (auto touched = touch_last_unlock(account.meta_path(), account.now()); !touched) {
    account.log(LogLevel::kWarn, "unlock: last unlock time not recorded: " + touched.error().display());
  }
  return {};
}

}  // namespace

WalletResult<void> create(WalletService& service, std::string_view account_id, WalletMode mode, LockEpoch since) {
  const std::uint64_t epoch = since.value_or(service.lock_epoch());
  auto account = account_without_vault(service, account_id);
  if (!account) return std::unexpected(account.error());
  std::vector<std::string> words;
  if (mode == WalletMode::kAdvanced) {
    auto pending = (*account)->take_pending_phrase();
    if (!pending) return internal_failure("advanced setup: no pending seed phrase");
    words = std::move(*pending);
  } else {
    auto made = generate_mnemonic();
    if (!made) return std::unexpected(made.error());
    words = std::move(*made);
  }
  return create_locked(**account, std::move(words), mode, epoch);
}

WalletResult<void> restore(WalletService& service, std::string_view account_id, WalletMode mode,
                           std::string_view phrase, LockEpoch since) {
  const std::uint64_t epoch = since.value_or(service.lock_epoch());
  auto account = account_without_vault(service, account_id);
  if (!account) return std::unexpected(account.error());
  auto words = split_mnemonic(phrase);
  if (!words) return std::unexpected(words.error());
  return create_locked(**account, std::move(*words), mode, epoch);
}

WalletResult<void> restore_from_backup(WalletService& service, std::string_view account_id, std::string_view blob,
                                       std::string_view password, LockEpoch since) {
  const std::uint64_t epoch = since.value_or(service.lock_epoch());
  auto account = account_without_vault(service, account_id);
  if (!account) return std::unexpected(account.error());
  auto plain = decrypt_backup_blob(blob, password);
  if (!plain) return std::unexpected(plain.error());
  Seed seed;
  const bool full = plain->size() == seed.bytes.size();
  if (full) std::copy(plain->begin(), plain->end(), seed.bytes.begin());
  korvallin::wipe_secret(*plain);
  if (!full) return wallet_failure(Kind::kInvalidBackupPassword);
  auto lock = lock_for_creation(**account);
  if (!lock) return std::unexpected(lock.error());
  if (auto written = write_new_vault(**account, seed, WalletMode::kStandard, epoch); !written) return written;
  (*account)->log(LogLevel::kInfo, "wallet restored from encrypted backup");
  return {};
}

WalletResult<void> unlock(WalletService& service, std::string_view account_id, LockEpoch since) {
  const std::uint64_t epoch = since.value_or(service.lock_epoch());
  auto account = service.account_wallet_dir(account_id);
  if (!account) return std::unexpected(account.error());
  auto unlocked = unlock_account(**account, epoch);
  if (!unlocked) {
    (*account)->log(LogLevel::kWarn, "unlock failed: " + unlocked.error().display());
    return unlocked;
  }
  (*account)->log(LogLevel::kInfo, "wallet unlocked");
  return {};
}

WalletResult<std::string> get_address(WalletService& service, std::string_view account_id, WalletNetwork network,
                                      WalletCoin /*coin: both coins of a network share its address*/) {
  auto account = service.account_wallet_dir(account_id);
  if (!account) return std::unexpected(account.error());
  auto addresses = (*account)->unlocked_addresses();
  if (!addresses) return std::unexpected(addresses.error());
  if (network == WalletNetwork::kTrc) return std::move(addresses->second);
  return std::move(addresses->first);
}

}  // namespace korvallin::wallet
