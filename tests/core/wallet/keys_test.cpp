#include "core/wallet/domain/keys.hpp"

#include <cryptopp/keccak.h>
#include <gtest/gtest.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <sodium.h>

#include "core/wallet/domain/addresses.hpp"
#include "fixtures.hpp"

namespace korvallin::wallet {
namespace {

using testing::hex;
using testing::load_fixture;
using testing::unhex;

std::vector<std::string> words_of(const std::string& phrase) { return split_mnemonic(phrase).value(); }

// "m/0'/1/2'" -> indices with the hardened bit.
std::vector<std::uint32_t> path_of(const std::string& path) {
  std::vector<std::uint32_t> out;
  std::size_t at = 2;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    std::string part = path.substr(at, end - at);
    const bool hardened = part.back() == '\'';
    if (hardened) part.pop_back();
    out.push_back(static_cast<std::uint32_t>(std::stoul(part)) | (hardened ? kHardened : 0));
    at = end + 1;
  }
  return out;
}

TEST(Mnemonic, ReproducesTheReferenceVectors) {
  const auto words = bip39_english_words();
  ASSERT_EQ(words.size(), 2048u);
  EXPECT_EQ(words.front(), "abandon");
  EXPECT_EQ(words.back(), "zoo");
  for (const auto& v : load_fixture("bip39_vectors.json", "vectors")) {
    const std::string phrase = v["mnemonic"].get<std::string>();
    EXPECT_EQ(mnemonic_from_entropy(unhex(v["entropy"].get<std::string>())), words_of(phrase));
    EXPECT_EQ(hex(bip39_seed(phrase, "TREZOR").bytes), v["seed"].get<std::string>());
    EXPECT_TRUE(seed_from_words(words_of(phrase)).has_value());  // 12 to 24 words
  }
}

TEST(Mnemonic, SplitsTypedPhrasesAndRefusesBrokenOnes) {
  const std::string phrase = load_fixture("wallet_fixture.json")["mnemonic"].get<std::string>();
  std::string messy = "\n  " + phrase + " \t\r\n";
  for (std::size_t at = messy.find(' ', 4); at != std::string::npos; at = messy.find(' ', at + 4))
    messy.replace(at, 1, "\xC2\xA0\n ");
  EXPECT_EQ(split_mnemonic(messy).value(), words_of(phrase));

  std::vector<std::string> words = words_of(phrase);
  const std::vector<std::string> original = words;
  words[3] = words[3] == "zoo" ? "abandon" : "zoo";  // a known word, the checksum broken
  std::string capitalised = phrase;
  capitalised[0] = static_cast<char>(std::toupper(capitalised[0]));
  for (const std::string& bad :
       {std::string(""), std::string("   "), capitalised, phrase + " abandon",
        phrase.substr(0, phrase.rfind(' ')) + " notaword", phrase.substr(0, phrase.rfind(' '))}) {
    const auto split = split_mnemonic(bad);
    ASSERT_FALSE(split.has_value()) << bad;
    EXPECT_EQ(split.error().kind(), WalletError::Kind::kInvalidMnemonic);
  }
  EXPECT_EQ(seed_from_words(words).error().kind(), WalletError::Kind::kInvalidMnemonic);
  EXPECT_TRUE(seed_from_words(original).has_value());
}

TEST(Mnemonic, GeneratesTwelveValidWords) {
  const auto first = generate_mnemonic().value();
  ASSERT_EQ(first.size(), 12u);
  EXPECT_TRUE(seed_from_words(first).has_value());
  EXPECT_NE(first, generate_mnemonic().value());
}

TEST(KeyDerivation, ReproducesSlip10AndBip32Vectors) {
  for (const auto& v : load_fixture("slip10_ed25519_vectors.json", "vectors")) {
    const auto seed = unhex(v["seed"].get<std::string>());
    for (const auto& chain : v["chains"]) {
      std::vector<std::uint32_t> path = path_of(chain["path"].get<std::string>());
      for (auto& index : path) index &= ~kHardened;
      const PrivateKey key = slip10_ed25519_key(seed, path);
      EXPECT_EQ(hex(key.bytes), chain["private_key"].get<std::string>()) << chain["path"];
      EXPECT_EQ(hex(ed25519_public_key(key)), chain["public_key"].get<std::string>());
    }
  }
  for (const auto& v : load_fixture("bip32_vectors.json", "vectors")) {
    const auto seed = unhex(v["seed"].get<std::string>());
    for (const auto& chain : v["chains"]) {
      EXPECT_EQ(hex(bip32_secp256k1_key(seed, path_of(chain["path"].get<std::string>())).value().bytes),
                chain["private_key"].get<std::string>())
          << chain["path"];
    }
  }
}

TEST(KeyDerivation, Rfc8032SignaturesAndKeccakCheckValues) {
  for (const auto& v : load_fixture("rfc8032_vectors.json", "vectors")) {
    PrivateKey secret;
    const auto bytes = unhex(v["secret"].get<std::string>());
    std::copy(bytes.begin(), bytes.end(), secret.bytes.begin());
    EXPECT_EQ(hex(ed25519_public_key(secret)), v["public_key"].get<std::string>());
    Secret<64> expanded;
    std::array<std::uint8_t, 32> public_key{};
    crypto_sign_seed_keypair(public_key.data(), expanded.bytes.data(), secret.bytes.data());
    const auto message = unhex(v["message"].get<std::string>());
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), expanded.bytes.data());
    EXPECT_EQ(hex(signature), v["signature"].get<std::string>());
  }
  std::array<std::uint8_t, 32> digest{};
  CryptoPP::Keccak_256().CalculateDigest(digest.data(), nullptr, 0);
  EXPECT_EQ(hex(digest), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
}

TEST(KeyDerivation, FixedMnemonicGivesBothKeysAndAllAddresses) {
  const auto f = load_fixture("wallet_fixture.json");
  const Seed seed = seed_from_words(words_of(f["mnemonic"].get<std::string>())).value();
  EXPECT_EQ(hex(seed.bytes), f["seed"].get<std::string>());
  const DataKey data_key = DataKey::from_bytes(std::string(32, '\x07')).value();
  const UnlockedKeys keys = derive_wallet_keys(seed, DataKey::from_bytes(data_key.raw()).value()).value();
  EXPECT_EQ(keys.data_key.bytes(), data_key.bytes());
  EXPECT_EQ(hex(keys.ton.secret.bytes), f["ton_private_key"].get<std::string>());
  EXPECT_EQ(hex(keys.ton.public_key), f["ton_public_key"].get<std::string>());
  EXPECT_EQ(hex(keys.tron.bytes), f["tron_private_key"].get<std::string>());
  EXPECT_EQ(hex(tron_public_key(keys.tron).value()), f["tron_public_key"].get<std::string>());
  EXPECT_EQ(hex(keys.tron_address), f["tron_address_hex"].get<std::string>());
  EXPECT_EQ(encode_tron_address(keys.tron_address), f["tron_address"].get<std::string>());
  EXPECT_EQ(keys.v4.wallet_id, 698983191u);
  EXPECT_EQ(keys.v5.wallet_id, 2147483409u);
  EXPECT_EQ(format_friendly_address(ton::v4_wallet_address(keys.v4).value(), true, false),
            f["v4_address"].get<std::string>());
  EXPECT_EQ(format_friendly_address(ton::v5_wallet_address(keys.v5).value(), false, false),
            f["v5_address"].get<std::string>());
}

TEST(TronSigning, SignaturesRecoverToTheKeysAddress) {
  const auto f = load_fixture("wallet_fixture.json");
  PrivateKey key;
  const auto bytes = unhex(f["tron_private_key"].get<std::string>());
  std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
  const std::string txid = "6c2ee2d7a71b4d3e8a9c5b0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445";
  const std::string signature = sign_tron_transaction(key, txid).value();
  ASSERT_EQ(signature.size(), 130u);
  EXPECT_EQ(signature, encoding::hex_encode(unhex(signature)));  // lower case
  std::string upper = txid;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(sign_tron_transaction(key, upper).value(), signature);

  const auto raw = unhex(signature);
  ASSERT_LE(raw[64], 3);
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  secp256k1_ecdsa_recoverable_signature parsed;
  ASSERT_EQ(secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &parsed, raw.data(), raw[64]), 1);
  secp256k1_pubkey recovered;
  ASSERT_EQ(secp256k1_ecdsa_recover(ctx, &recovered, &parsed, unhex(txid).data()), 1);
  TronPublicKey public_key{};
  std::size_t length = public_key.size();
  secp256k1_ec_pubkey_serialize(ctx, public_key.data(), &length, &recovered, SECP256K1_EC_UNCOMPRESSED);
  secp256k1_context_destroy(ctx);
  EXPECT_EQ(encode_tron_address(tron_address_from_public_key(public_key)), f["tron_address"].get<std::string>());

  EXPECT_EQ(sign_tron_transaction(key, txid.substr(0, 62)).error().detail(), "txID must be 32 bytes");
  EXPECT_EQ(sign_tron_transaction(key, "zz" + txid.substr(2)).error().detail(), "txID decode: invalid hex character");
}

}  // namespace
}  // namespace korvallin::wallet
