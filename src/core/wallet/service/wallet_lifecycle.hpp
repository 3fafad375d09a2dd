// Bringing an account's wallet into being and its keys into memory: create (a fresh or the
// previewed phrase), restore (a typed phrase or the server's backup), unlock (the device-bound
// vault, no password), and the receive address of the unlocked keys. Each call runs to its end
// on the calling thread; the Argon2id work makes create, restore and unlock slow (tens of ms).
// `since` is the service's lock epoch when the caller's command began (none: now): keys derived
// after a later lock (a sign-out) are dropped, so create and restore leave the new wallet locked
// and unlock answers Locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wallet/wallet_service.hpp"

namespace korvallin::wallet {

using LockEpoch = std::optional<std::uint64_t>;

WalletResult<void> create(WalletService& service, std::string_view account_id, WalletMode mode,
                          LockEpoch since = std::nullopt);
WalletResult<void> restore(WalletService& service, std::string_view account_id, WalletMode mode,
                           std::string_view phrase, LockEpoch since = std::nullopt);
WalletResult<void> restore_from_backup(WalletService& service, std::string_view account_id, std::string_view blob,
                                       std::string_view password, LockEpoch since = std::nullopt);
WalletResult<void> unlock(WalletService& service, std::string_view account_id, LockEpoch since = std::nullopt);
WalletResult<std::string> get_address(WalletService& service, std::string_view account_id, WalletNetwork network,
                                      WalletCoin coin);

}  // namespace korvallin::wallet
