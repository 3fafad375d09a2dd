#include "core/wallet/service/sealing.hpp"

#include <argon2.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

#include "core/encoding/base64.hpp"
#include "core/secure/aes_gcm.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;

std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "random source unavailable";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

std::span<const std::uint8_t, 32> key_bytes(const DataKey& key) { return key.bytes(); }
std::span<const std::uint8_t, 32> key_bytes(const KeyEncryptionKey& key) { return key.view(); }

template <class Key>
WalletResult<std::string> seal_with(const Key& key, std::string_view plain) {
  auto box = aes_gcm::seal(key_bytes(key), plain);
  if (box) return std::move(*box);
  if (box.error() == aes_gcm::SealFailure::kNonceSource) {
    return wallet_failure(Kind::kCrypto, "nonce rng: " + openssl_error_text());
  }
  return wallet_failure(Kind::kCrypto, "aes-gcm encrypt: cipher failure");
}

template <class Key>
WalletResult<std::string> open_with(const Key& key, std::string_view box) {
  if (box.size() < aes_gcm::kNonceSize) return wallet_failure(Kind::kCrypto, "ciphertext too short");
  auto plain = aes_gcm::open(key_bytes(key), box);
  if (!plain) return wallet_failure(Kind::kCrypto, "decryption failed (wrong key or corrupted data)");
  return std::move(*plain);
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

WalletResult<DataKey> generate_data_key() {
  auto key = DataKey::generate();
  if (!key) return wallet_failure(Kind::kCrypto, "key rng: " + key.error().display());
  return std::move(*key);
}

WalletResult<KeyEncryptionKey> argon2id(const Argon2idInput& input) {
  KeyEncryptionKey key;
  // The library takes non-const pointers but only reads the inputs.
  argon2_context ctx{};
  ctx.out = key.bytes.data();
  ctx.outlen = static_cast<std::uint32_t>(key.bytes.size());
  ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.password.data()));
  ctx.pwdlen = static_cast<std::uint32_t>(input.password.size());
  ctx.salt = const_cast<std::uint8_t*>(input.salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(input.salt.size());
  ctx.secret = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.secret.data()));
  ctx.secretlen = static_cast<std::uint32_t>(input.secret.size());
  ctx.ad = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.associated.data()));
  ctx.adlen = static_cast<std::uint32_t>(input.associated.size());
  ctx.t_cost = input.passes;
  ctx.m_cost = input.memory_kib;
  ctx.lanes = input.lanes;
  ctx.threads = input.lanes;
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&ctx, Argon2_id);
  if (rc != ARGON2_OK) return wallet_failure(Kind::kCrypto, std::string("argon2 derive: ") + argon2_error_message(rc));
  return key;
}

WalletResult<KeyEncryptionKey> argon2id_derive(std::string_view password, std::span<const std::uint8_t> salt) {
  Argon2idInput input;
  input.password = password;
  input.salt = salt;
  return argon2id(input);
}

WalletResult<std::string> aes_gcm_seal(const DataKey& key, std::string_view plain) { return seal_with(key, plain); }
WalletResult<std::string> aes_gcm_seal(const KeyEncryptionKey& key, std::string_view plain) {
  return seal_with(key, plain);
}
WalletResult<std::string> aes_gcm_open(const DataKey& key, std::string_view box) { return open_with(key, box); }
WalletResult<std::string> aes_gcm_open(const KeyEncryptionKey& key, std::string_view box) {
  return open_with(key, box);
}

WalletResult<WrappedKey> wrap_data_key(const Pepper& pepper, const DataKey& data_key) {
  std::array<std::uint8_t, kSaltSize> salt{};
  if (RAND_bytes(salt.data(), salt.size()) != 1) return internal_failure("salt rng: " + openssl_error_text());
  auto kek = argon2id_derive(as_text(pepper.view()), salt);
  if (!kek) return std::unexpected(kek.error());
  auto wrapped = aes_gcm_seal(*kek, data_key.raw());
  if (!wrapped) return std::unexpected(wrapped.error());
  return WrappedKey{WrapMethod::kDesktopArgon2, std::move(*wrapped), encoding::base64_encode(salt)};
}

WalletResult<DataKey> unwrap_data_key(WrapMethod method, std::string_view wrapped,
                                      const std::optional<std::string>& salt_base64, const PepperSource& pepper_source) {
  if (method != WrapMethod::kDesktopArgon2) return wallet_failure(Kind::kBiometricUnavailable);
  if (!salt_base64) return internal_failure("missing desktop salt");
  auto salt = encoding::base64_decode(*salt_base64);
  if (!salt) return internal_failure("salt decode: " + salt.error());
  auto pepper = pepper_source();
  if (!pepper) return std::unexpected(pepper.error());
  auto kek = argon2id_derive(as_text(pepper->view()), *salt);
  if (!kek) return std::unexpected(kek.error());
  auto plain = aes_gcm_open(*kek, wrapped);
  if (!plain) return std::unexpected(plain.error());
  auto key = DataKey::from_bytes(*plain);
  korvallin::wipe_secret(*plain);
  if (!key) return internal_failure("unwrapped key has unexpected length");
  return std::move(*key);
}

}  // namespace korvallin::wallet
