// Bringing an account's wallet into being and its keys into memory: create (a fresh or the
// previewed phrase), restore (a typed phrase or the server's backup), unlock (the device-bound
// vault, no password), and the receive address of the unlocked keys. Each call runs to its end
// on the calling thread; the Argon2id work makes create, restore and unlock slow (tens of ms).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/wallet/wallet_service.hpp"

namespace korvallin::wallet {

WalletResult<void> create(WalletService& service, std::string_view account_id, WalletMode mode);
WalletResult<void> restore(WalletService& service, std::string_view account_id, WalletMode mode,
                           std::string_view phrase);
WalletResult<void> restore_from_backup(WalletService& service, std::string_view account_id, std::string_view blob,
                                       std::string_view password);
WalletResult<void> unlock(WalletService& service, std::string_view account_id);
WalletResult<std::string> get_address(WalletService& service, std::string_view account_id, WalletNetwork network,
                                      WalletCoin coin);

}  // namespace korvallin::wallet
