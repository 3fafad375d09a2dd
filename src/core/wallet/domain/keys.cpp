#include "core/wallet/domain/keys.hpp"

#include <cryptopp/keccak.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <sodium.h>

#include <memory>

#include "core/encoding/hex.hpp"

namespace korvallin::wallet {
namespace {

constexpr std::array<std::uint32_t, 3> kTonPath{44, 607, 0};
constexpr std::array<std::uint32_t, 5> kTronPath{44 | kHardened, 195 | kHardened, 0 | kHardened, 0, 0};

struct ContextFree {
  void operator()(secp256k1_context* ctx) const { secp256k1_context_destroy(ctx); }
};
using Context = std::unique_ptr<secp256k1_context, ContextFree>;

// Blinded against side channels when the random source answers; correct either way.
Context make_context() {
  Context ctx(secp256k1_context_create(SECP256K1_CONTEXT_NONE));
  Secret<32> blinding;
  const bool random = RAND_bytes(blinding.bytes.data(), static_cast<int>(blinding.bytes.size())) == 1;
  [[maybe_unused]] const int blinded = random ? secp256k1_context_randomize(ctx.get(), blinding.bytes.data()) : 0;
  return ctx;
}

// One HMAC-SHA512 step: key and chain code as the two halves of the output.
struct KeyAndChain {
  Secret<64> bytes;
  std::span<std::uint8_t, 32> key() { return std::span(bytes.bytes).first<32>(); }
  std::span<std::uint8_t, 32> chain() { return std::span(bytes.bytes).last<32>(); }
};

KeyAndChain hmac_sha512(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  KeyAndChain out;
  unsigned int length = 0;
  HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.bytes.bytes.data(),
       &length);
  return out;
}

void put_index(std::span<std::uint8_t> at, std::uint32_t index) {
  for (int i = 0; i < 4; ++i) at[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(index >> (24 - 8 * i));
}

}  // namespace

PrivateKey slip10_ed25519_key(std::span<const std::uint8_t> seed, std::span<const std::uint32_t> path) {
  constexpr std::string_view kCurve = "ed25519 seed";
  KeyAndChain node = hmac_sha512({reinterpret_cast<const std::uint8_t*>(kCurve.data()), kCurve.size()}, seed);
  for (const std::uint32_t index : path) {
    Secret<37> data;  // 0x00 || key || index
    std::copy(node.key().begin(), node.key().end(), data.bytes.begin() + 1);
    put_index(std::span(data.bytes).last<4>(), index | kHardened);
    node = hmac_sha512(node.chain(), data.bytes);
  }
  PrivateKey key;
  std::copy(node.key().begin(), node.key().end(), key.bytes.begin());
  return key;
}

WalletResult<PrivateKey> bip32_secp256k1_key(std::span<const std::uint8_t> seed, std::span<const std::uint32_t> path) {
  constexpr std::string_view kCurve = "Bitcoin seed";
  const Context ctx = make_context();
  KeyAndChain node = hmac_sha512({reinterpret_cast<const std::uint8_t*>(kCurve.data()), kCurve.size()}, seed);
  PrivateKey key;
  std::copy(node.key().begin(), node.key().end(), key.bytes.begin());
  if (secp256k1_ec_seckey_verify(ctx.get(), key.bytes.data()) != 1) return internal_failure("invalid secp256k1 scalar");
  for (const std::uint32_t index : path) {
    Secret<37> data;  // 0x00 || key, or the compressed public key, then the index
    if ((index & kHardened) != 0) {
      std::copy(key.bytes.begin(), key.bytes.end(), data.bytes.begin() + 1);
    } else {
      secp256k1_pubkey point;
      if (secp256k1_ec_pubkey_create(ctx.get(), &point, key.bytes.data()) != 1)
        return internal_failure("invalid secp256k1 scalar");
      std::size_t length = 33;
      secp256k1_ec_pubkey_serialize(ctx.get(), data.bytes.data(), &length, &point, SECP256K1_EC_COMPRESSED);
    }
    put_index(std::span(data.bytes).last<4>(), index);
    node = hmac_sha512(node.chain(), data.bytes);
    if (secp256k1_ec_seckey_verify(ctx.get(), node.key().data()) != 1) {
      return internal_failure("secp256k1 key: tweak is zero or not below the group order");
    }
    if (secp256k1_ec_seckey_tweak_add(ctx.get(), key.bytes.data(), node.key().data()) != 1) {
      return internal_failure("derived child key is zero");
    }
  }
  return key;
}

std::array<std::uint8_t, 32> ed25519_public_key(const PrivateKey& secret) {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  Secret<crypto_sign_SECRETKEYBYTES> expanded;
  crypto_sign_seed_keypair(public_key.data(), expanded.bytes.data(), secret.bytes.data());
  return public_key;
}

TonKey derive_ton_key(const Seed& seed) {
  TonKey key;
  key.secret = slip10_ed25519_key(seed.bytes, kTonPath);
  key.public_key = ed25519_public_key(key.secret);
  return key;
}

WalletResult<PrivateKey> derive_tron_key(const Seed& seed) { return bip32_secp256k1_key(seed.bytes, kTronPath); }

WalletResult<TronPublicKey> tron_public_key(const PrivateKey& key) {
  const Context ctx = make_context();
  secp256k1_pubkey point;
  if (secp256k1_ec_pubkey_create(ctx.get(), &point, key.bytes.data()) != 1)
    return internal_failure("invalid secp256k1 scalar");
  TronPublicKey out{};
  std::size_t length = out.size();
  secp256k1_ec_pubkey_serialize(ctx.get(), out.data(), &length, &point, SECP256K1_EC_UNCOMPRESSED);
  return out;
}

TronAddress tron_address_from_public_key(const TronPublicKey& public_key) {
  std::array<std::uint8_t, 32> digest{};
  CryptoPP::Keccak_256 keccak;
  keccak.CalculateDigest(digest.data(), public_key.data() + 1, 64);
  TronAddress address{0x41};
  std::copy(digest.end() - 20, digest.end(), address.begin() + 1);
  return address;
}

WalletResult<std::string> sign_tron_transaction(const PrivateKey& key, std::string_view txid_hex) {
  const auto txid = encoding::hex_decode(txid_hex);
  if (!txid) return internal_failure("txID decode: " + txid.error());
  if (txid->size() != 32) return internal_failure("txID must be 32 bytes");
  const Context ctx = make_context();
  secp256k1_ecdsa_recoverable_signature signature;
  // Deterministic nonces (RFC 6979); s comes out in the lower half with the id adjusted.
  if (secp256k1_ecdsa_sign_recoverable(ctx.get(), &signature, txid->data(), key.bytes.data(), nullptr, nullptr) != 1) {
    return internal_failure("sign tx: the key is not a valid secp256k1 scalar");
  }
  std::array<std::uint8_t, 65> compact{};
  int recovery_id = 0;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx.get(), compact.data(), &recovery_id, &signature);
  compact[64] = static_cast<std::uint8_t>(recovery_id);
  return encoding::hex_encode(compact);
}

WalletResult<UnlockedKeys> derive_wallet_keys(const Seed& seed, DataKey data_key) {
  TonKey ton_key = derive_ton_key(seed);
  auto tron = derive_tron_key(seed);
  if (!tron) return std::unexpected(tron.error());  // the keys wipe themselves as they go
  const auto public_key = tron_public_key(*tron);
  if (!public_key) return std::unexpected(public_key.error());
  const std::array<std::uint8_t, 32> ton_public = ton_key.public_key;
  return UnlockedKeys{.ton = std::move(ton_key),
                      .data_key = std::move(data_key),
                      .tron = *tron,
                      .tron_address = tron_address_from_public_key(*public_key),
                      .v4 = {ton_public, ton::kV4WalletId, 0},
                      .v5 = {ton_public, ton::kV5WalletId, 0}};
}

}  // namespace korvallin::wallet
