// The backup code on the device. Registering checks that a phrase is this wallet's and keeps
// its per-word records sealed under the wallet's data key in an owner-only file beside the
// vault, tied to that vault; proving checks the user's answers against those records and signs
// the operation with the verifier key. Both need the wallet unlocked; the records never leave
// the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wallet/service/account_wallet.hpp"

namespace korvallin::wallet {

// InvalidMnemonic for a phrase that is not this wallet's 12 words; Locked while the wallet is.
// Answers the verifier public key to register with the server.
WalletResult<std::string> register_seed_verifier(const AccountWallet& account, std::string_view phrase);

// Whether this device holds records for the account's present vault.
bool has_verifier_records(const AccountWallet& account);

// A challenge as the server opened it.
struct BackupChallengeTicket {
  std::string id;
  std::vector<std::int32_t> positions;
  std::string nonce;
};

// Whether every answer is the word at its position: InvalidMnemonic when the counts differ, a
// position is outside 1 to 12 or an answer is wrong; Locked while the wallet is; Internal
// without records on this device.
WalletResult<void> check_backup_answers(const AccountWallet& account, const BackupChallengeTicket& challenge,
                                        const std::vector<std::string>& answers);
// The verifier key's signature over the challenge and `operation` (with the blob for enable).
WalletResult<std::string> sign_backup_proof(const AccountWallet& account, const BackupChallengeTicket& challenge,
                                            std::string_view operation, std::optional<std::string_view> blob);

}  // namespace korvallin::wallet
