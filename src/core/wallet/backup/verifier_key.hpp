// The backup code's verifier key: an Ed25519 key pair whose private half only a holder of the
// wallet seed can make, so the server learns a public key and never a word of the phrase. Each
// change of the server's backup carries the key's signature over that one challenge and operation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/wallet/domain/mnemonic.hpp"
#include "error.hpp"

namespace korvallin::wallet {

// The signed operations.
inline constexpr std::string_view kProofEnable = "enable";
inline constexpr std::string_view kProofDisable = "disable";

// The public key, standard Base64 of its 32 bytes.
WalletResult<std::string> verifier_public_key(const Seed& seed);

struct ProofFields {
  std::string_view challenge_id;
  std::string_view nonce;
  std::string_view operation;                 // kProofEnable or kProofDisable
  std::optional<std::string_view> blob;       // enable: the backup blob text, signed as its SHA-256
};

// The signed text: a fixed first line, then each field as "\n{byte length}:{bytes}", so no
// two field lists give the same text.
std::string proof_message(const ProofFields& fields);
// Standard Base64 of the 64-byte Ed25519 signature over proof_message.
WalletResult<std::string> sign_proof(const Seed& seed, const ProofFields& fields);

}  // namespace korvallin::wallet
