#include "core/wallet/backup/verifier_key.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <array>

#include <fmt/format.h>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/wallet/secret.hpp"

namespace korvallin::wallet {
namespace {

constexpr std::string_view kKeyLabel = "korvallin wallet backup verifier v1";
constexpr std::string_view kProofHeader = "korvallin wallet backup proof v1";

struct KeyPair {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  Secret<crypto_sign_SECRETKEYBYTES> secret_key;
};

WalletResult<KeyPair> key_pair(const Seed& seed) {
  if (sodium_init() < 0) return internal_failure("verifier key: libsodium unavailable");
  Secret<64> mac;
  unsigned int length = 0;
  if (HMAC(EVP_sha512(), kKeyLabel.data(), static_cast<int>(kKeyLabel.size()), seed.bytes.data(), seed.bytes.size(),
           mac.bytes.data(), &length) == nullptr ||
      length != mac.bytes.size()) {
    return internal_failure("verifier key: HMAC failed");
  }
  KeyPair pair;
  // The first 32 bytes of the MAC are the Ed25519 seed.
  crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.bytes.data(), mac.bytes.data());
  return pair;
}

void append_field(std::string& out, std::string_view value) { out += fmt::format("\n{}:{}", value.size(), value); }

}  // namespace

WalletResult<std::string> verifier_public_key(const Seed& seed) {
  auto pair = key_pair(seed);
  if (!pair) return std::unexpected(pair.error());
  return encoding::base64_encode(pair->public_key);
}

std::string proof_message(const ProofFields& fields) {
  std::string out(kProofHeader);
  append_field(out, fields.challenge_id);
  append_field(out, fields.nonce);
  append_field(out, fields.operation);
  if (fields.blob) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(fields.blob->data()), fields.blob->size(), digest.data());
    append_field(out, encoding::hex_encode(digest));
  }
  return out;
}

WalletResult<std::string> sign_proof(const Seed& seed, const ProofFields& fields) {
  auto pair = key_pair(seed);
  if (!pair) return std::unexpected(pair.error());
  const std::string message = proof_message(fields);
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), pair->secret_key.bytes.data());
  return encoding::base64_encode(signature);
}

}  // namespace korvallin::wallet
