// The per-word records the device keeps of the recovery phrase, and the verifier key: the fixed
// formats of what is stored and signed, and the answers that do or do not match.
#include <openssl/sha.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/wallet/backup/seed_verifier.hpp"
#include "core/wallet/backup/verifier_key.hpp"
#include "core/wallet/domain/mnemonic.hpp"

namespace korvallin::wallet {
namespace {

const std::string kPhrase = "pass artist pottery enable foil fatigue pencil crystal produce grace hill gadget";

std::string sha256_hex(const std::string& text) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return encoding::hex_encode(digest);
}

TEST(SeedVerifier, RecordsHideEachWordUnderItsOwnSalt) {
  auto records = build_seed_verifier_payloads("\n  pass  artist\tpottery enable foil fatigue pencil crystal produce grace hill\r\ngadget ");
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 12u);
  const auto again = build_seed_verifier_payloads(kPhrase);
  std::istringstream words(kPhrase);
  for (std::uint32_t p = 1; p <= 12; ++p) {
    const auto& r = (*records)[p - 1];
    std::string word;
    words >> word;
    EXPECT_EQ(r.position, p);
    EXPECT_EQ(r.salt.size(), 16u);
    EXPECT_EQ(r.salt.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(r.digest, sha256_hex(std::to_string(p) + ":" + r.salt + ":" + word));
    EXPECT_NE(r.salt, (*again)[p - 1].salt) << "new salts every time";
  }
  const auto stored = verifier_records_from_json(verifier_records_to_json(*records));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->back().digest, records->back().digest);
  EXPECT_FALSE(verifier_records_from_json(verifier_records_to_json(*records) + '\0' + "junk").has_value());
}

TEST(SeedVerifier, OnlyTwelveValidWordsMakeRecords) {
  const std::string twenty_four =
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art";
  for (const std::string& phrase : {twenty_four, std::string(""), std::string("pass artist pottery"),
                                    kPhrase.substr(0, kPhrase.size() - 6) + "zoo"}) {
    const auto records = build_seed_verifier_payloads(phrase);
    ASSERT_FALSE(records.has_value()) << phrase;
    EXPECT_EQ(records.error().kind(), WalletError::Kind::kInvalidMnemonic);
  }
}

TEST(SeedVerifier, AnswersMatchAfterNormalising) {
  const auto records = build_seed_verifier_payloads(kPhrase);
  const auto& artist = (*records)[1];
  const struct {
    const char* answer;
    bool matches;
  } cases[] = {{"artist", true},   {"  Artist\n", true}, {"ARTIST", true},  {"artis", false},
               {"art ist", false}, {"pass", false},      {"", false},       {"\xE2\x84\xAA", false}};
  for (const auto& c : cases) EXPECT_EQ(answer_matches(artist, c.answer), c.matches) << c.answer;
  EXPECT_EQ(normalise_word(" a \t B\n c "), "a b c");
  EXPECT_EQ(normalise_word("\xE2\x84\xAA" "ey"), "key");  // the Kelvin sign lower-cases to "k"
}

TEST(VerifierKey, OneKeyPerSeedAndProofsBoundToTheirFields) {
  ASSERT_GE(sodium_init(), 0);
  const auto seed = seed_from_words(*split_mnemonic(kPhrase));
  const auto other = seed_from_words(*split_mnemonic(
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
  const std::string key = *verifier_public_key(*seed);
  EXPECT_EQ(*verifier_public_key(*seed), key);
  EXPECT_NE(*verifier_public_key(*other), key);

  const ProofFields enable{.challenge_id = "c1", .nonce = "n1", .operation = kProofEnable, .blob = "AQID"};
  EXPECT_EQ(proof_message(enable), "korvallin wallet backup proof v1\n2:c1\n2:n1\n6:enable\n64:" + sha256_hex("AQID"));
  EXPECT_NE(proof_message({.challenge_id = "c1\n2:n1", .nonce = "", .operation = "enable", .blob = std::nullopt}),
            proof_message({.challenge_id = "c1", .nonce = "n1", .operation = "enable", .blob = std::nullopt}));

  const auto signature = encoding::base64_decode(*sign_proof(*seed, enable));
  const auto public_key = encoding::base64_decode(key);
  const std::string message = proof_message(enable);
  EXPECT_EQ(crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                        message.size(), public_key->data()),
            0);
  const std::string changed = proof_message({.challenge_id = "c1", .nonce = "n1", .operation = kProofDisable, .blob = std::nullopt});
  EXPECT_NE(crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(changed.data()),
                                        changed.size(), public_key->data()),
            0);
}

}  // namespace
}  // namespace korvallin::wallet
