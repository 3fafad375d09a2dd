// The vault's cryptography: Argon2id key derivation, AES-256-GCM sealed boxes, and wrapping the
// data key under a key derived from the device pepper.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/secure/data_key.hpp"
#include "core/wallet/secret.hpp"
#include "error.hpp"

namespace korvallin::wallet {

using Pepper = Secret<32>;
using KeyEncryptionKey = Secret<32>;

inline constexpr std::size_t kSaltSize = 16;
// Argon2id, version 0x13, 19456 KiB, 2 passes, 1 lane, 32-byte output.
inline constexpr std::uint32_t kArgon2MemoryKib = 19456;
inline constexpr std::uint32_t kArgon2Passes = 2;

enum class WrapMethod : std::uint8_t { kDesktopArgon2, kAndroidKeystoreBiometric };

WalletResult<DataKey> generate_data_key();

// Argon2id (version 0x13) with every input of RFC 9106; argon2id_derive fixes the wallet's.
struct Argon2idInput {
  std::string_view password;
  std::span<const std::uint8_t> salt;
  std::uint32_t passes = kArgon2Passes;
  std::uint32_t memory_kib = kArgon2MemoryKib;
  std::uint32_t lanes = 1;
  std::string_view secret;
  std::string_view associated;
};
WalletResult<KeyEncryptionKey> argon2id(const Argon2idInput& input);
WalletResult<KeyEncryptionKey> argon2id_derive(std::string_view password, std::span<const std::uint8_t> salt);

// nonce (12) || ciphertext || tag (16).
WalletResult<std::string> aes_gcm_seal(const DataKey& key, std::string_view plain);
WalletResult<std::string> aes_gcm_seal(const KeyEncryptionKey& key, std::string_view plain);
WalletResult<std::string> aes_gcm_open(const DataKey& key, std::string_view box);
WalletResult<std::string> aes_gcm_open(const KeyEncryptionKey& key, std::string_view box);

struct WrappedKey {
  WrapMethod method = WrapMethod::kDesktopArgon2;
  std::string wrapped;      // the 60-byte sealed box
  std::string salt_base64;  // 24 characters
};

// The pepper is asked for only when it is needed, so a vault of another build reads nothing.
using PepperSource = std::function<WalletResult<Pepper>()>;

WalletResult<WrappedKey> wrap_data_key(const Pepper& pepper, const DataKey& data_key);
WalletResult<DataKey> unwrap_data_key(WrapMethod method, std::string_view wrapped,
                                      const std::optional<std::string>& salt_base64, const PepperSource& pepper);

}  // namespace korvallin::wallet
