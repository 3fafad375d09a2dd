// The password-sealed copy of the seed kept by the server: Base64 of version 1, a 16-byte
// salt and a sealed box under Argon2id(password, salt).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/wallet/service/account_wallet.hpp"

namespace korvallin::wallet {

// At least this many Unicode scalar values; checked when a blob is made, not when one is opened.
inline constexpr std::size_t kMinBackupPasswordLength = 8;

WalletResult<std::string> encrypt_backup_seed(std::string_view seed, std::string_view password);
// Every failure (Base64, length, version, wrong password, changed bytes) is InvalidBackupPassword.
WalletResult<std::string> decrypt_backup_blob(std::string_view blob, std::string_view password);
// The blob of the unlocked account's seed, and the device id (made and stored when missing).
WalletResult<std::pair<std::string, std::string>> create_backup_blob(const AccountWallet& account,
                                                                     std::string_view password);

}  // namespace korvallin::wallet
