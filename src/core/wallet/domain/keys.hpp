// The wallet's two keys from its seed: Ed25519 for TON along SLIP-0010 m/44'/607'/0', and
// secp256k1 for TRON along BIP-32 m/44'/195'/0'/0/0 with its address; TRON signing.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/secure/data_key.hpp"
#include "core/wallet/domain/mnemonic.hpp"
#include "core/wallet/ton/contracts.hpp"

namespace korvallin::wallet {

using PrivateKey = Secret<32>;
using TronPublicKey = std::array<std::uint8_t, 65>;  // 0x04 || X || Y
using TronAddress = std::array<std::uint8_t, 21>;    // 0x41 || 20 bytes

inline constexpr std::uint32_t kHardened = 0x80000000u;

struct TonKey {
  PrivateKey secret;
  std::array<std::uint8_t, 32> public_key{};
};

// SLIP-0010 for Ed25519: every index is used hardened (2^31 is added).
PrivateKey slip10_ed25519_key(std::span<const std::uint8_t> seed, std::span<const std::uint32_t> path);
// BIP-32 for secp256k1: indices from kHardened up are hardened.
WalletResult<PrivateKey> bip32_secp256k1_key(std::span<const std::uint8_t> seed, std::span<const std::uint32_t> path);

std::array<std::uint8_t, 32> ed25519_public_key(const PrivateKey& secret);
TonKey derive_ton_key(const Seed& seed);
WalletResult<PrivateKey> derive_tron_key(const Seed& seed);
WalletResult<TronPublicKey> tron_public_key(const PrivateKey& key);
TronAddress tron_address_from_public_key(const TronPublicKey& public_key);

// r || s || recovery id as 130 lower-case hex digits; the id is the 32-byte hash signed.
WalletResult<std::string> sign_tron_transaction(const PrivateKey& key, std::string_view txid_hex);

// The keys of an unlocked wallet: the TON key, the data key, the TRON key and address, and the
// two TON contracts (v4 and v5, the same public key).
struct UnlockedKeys {
  TonKey ton;
  DataKey data_key;
  PrivateKey tron;
  TronAddress tron_address{};
  ton::TonWalletParams v4;
  ton::TonWalletParams v5;
};

// Takes the data key over; on failure it is wiped with everything derived so far.
WalletResult<UnlockedKeys> derive_wallet_keys(const Seed& seed, DataKey data_key);

}  // namespace korvallin::wallet
