#include "core/wallet/service/sealing.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include "core/encoding/hex.hpp"
#include "core/secure/aes_gcm.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;

std::string bytes_of_hex(std::string_view hex) {
  auto bytes = encoding::hex_decode(hex);
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string hex_of(std::span<const std::uint8_t> bytes) { return encoding::hex_encode(bytes); }
std::string hex_of(std::string_view bytes) {
  return encoding::hex_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

DataKey key_of_hex(std::string_view hex) { return *DataKey::from_bytes(bytes_of_hex(hex)); }

TEST(Argon2id, ReproducesTheRfc9106Vector) {
  const std::string password(32, '\x01');
  const std::array<std::uint8_t, 16> salt{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  Argon2idInput input;
  input.password = password;
  input.salt = salt;
  input.passes = 3;
  input.memory_kib = 32;
  input.lanes = 4;
  input.secret = std::string_view("\x03\x03\x03\x03\x03\x03\x03\x03", 8);
  input.associated = std::string_view("\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04\x04", 12);
  auto tag = argon2id(input);
  ASSERT_TRUE(tag.has_value()) << tag.error().display();
  EXPECT_EQ(hex_of(tag->view()), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(Argon2id, WalletParametersMatchAnIndependentImplementation) {
  ASSERT_GE(sodium_init(), 0);
  const std::string password = "device pepper or backup password";
  const std::array<std::uint8_t, 16> salt{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  std::array<std::uint8_t, 32> expected{};
  ASSERT_EQ(crypto_pwhash(expected.data(), expected.size(), password.data(), password.size(), salt.data(), 2,
                          std::size_t{19456} * 1024, crypto_pwhash_ALG_ARGON2ID13),
            0);
  auto derived = argon2id_derive(password, salt);
  ASSERT_TRUE(derived.has_value());
  EXPECT_EQ(hex_of(derived->view()), hex_of(expected));
}

TEST(Argon2id, ASaltBelowTheMinimumIsACryptoFailure) {
  const std::array<std::uint8_t, 4> salt{1, 2, 3, 4};
  auto derived = argon2id_derive("pepper", salt);
  ASSERT_FALSE(derived.has_value());
  EXPECT_EQ(derived.error().kind(), Kind::kCrypto);
  EXPECT_TRUE(derived.error().detail().starts_with("argon2 derive: ")) << derived.error().detail();
}

// NIST GCM test cases 13, 14 and 16 (256-bit keys, 96-bit IVs), as iv || ciphertext || tag.
TEST(AesGcm, OpensTheNistVectors) {
  struct Case {
    std::string key, box, plain, associated;
  };
  const std::string key16 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
  const Case cases[] = {
      {std::string(64, '0'), std::string(24, '0') + "530f8afbc74536b9a963b4f1c4cb738b", "", ""},
      {std::string(64, '0'), std::string(24, '0') + "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919",
       std::string(32, '0'), ""},
      {key16,
       "cafebabefacedbaddecaf888"
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e63"
       "93ba7a0abcc9f662"
       "76fc6ece0f4e1768cddf8853bb2d551b",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0d"
       "e657ba637b39",
       "feedfacedeadbeeffeedfacedeadbeefabaddad2"},
  };
  for (const auto& c : cases) {
    const DataKey key = key_of_hex(c.key);
    auto plain = aes_gcm::open(key.bytes(), bytes_of_hex(c.box), bytes_of_hex(c.associated));
    ASSERT_TRUE(plain.has_value()) << c.box;
    EXPECT_EQ(hex_of(*plain), c.plain);
  }
}

TEST(AesGcm, BoxLengthsAndTampering) {
  const DataKey key = key_of_hex(std::string(62, '0') + "2a");
  auto empty = aes_gcm_seal(key, "");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 28u);
  EXPECT_EQ(aes_gcm_open(key, *empty).value(), "");

  auto text = aes_gcm_seal(key, "seed bytes");
  auto again = aes_gcm_seal(key, "seed bytes");
  ASSERT_TRUE(text && again);
  EXPECT_NE(*text, *again);  // a new nonce every time
  EXPECT_EQ(aes_gcm_open(key, *again).value(), "seed bytes");

  std::string flipped = *text;
  flipped.back() ^= 1;
  const struct {
    std::string box;
    std::string detail;
  } refused[] = {
      {std::string(11, 'x'), "ciphertext too short"},
      {std::string(27, 'x'), "decryption failed (wrong key or corrupted data)"},
      {flipped, "decryption failed (wrong key or corrupted data)"},
  };
  for (const auto& r : refused) {
    auto opened = aes_gcm_open(key, r.box);
    ASSERT_FALSE(opened.has_value()) << r.box.size();
    EXPECT_EQ(opened.error().kind(), Kind::kCrypto);
    EXPECT_EQ(opened.error().detail(), r.detail);
  }
}

Pepper pepper_of(std::uint8_t fill) {
  Pepper pepper;
  pepper.bytes.fill(fill);
  return pepper;
}

TEST(KeyWrapping, UnwrapsWithTheSamePepperOnly) {
  auto data_key = generate_data_key();
  ASSERT_TRUE(data_key.has_value());
  auto wrapped = wrap_data_key(pepper_of(1), *data_key);
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(wrapped->wrapped.size(), 60u);
  EXPECT_EQ(wrapped->salt_base64.size(), 24u);

  auto same = unwrap_data_key(WrapMethod::kDesktopArgon2, wrapped->wrapped, wrapped->salt_base64,
                              [] { return WalletResult<Pepper>(pepper_of(1)); });
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->raw(), data_key->raw());

  auto other = unwrap_data_key(WrapMethod::kDesktopArgon2, wrapped->wrapped, wrapped->salt_base64,
                               [] { return WalletResult<Pepper>(pepper_of(2)); });
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().detail(), "decryption failed (wrong key or corrupted data)");
}

TEST(KeyWrapping, RefusalsComeBeforeThePepperIsRead) {
  int pepper_reads = 0;
  const PepperSource counted = [&] {
    ++pepper_reads;
    return WalletResult<Pepper>(pepper_of(1));
  };
  auto biometric = unwrap_data_key(WrapMethod::kAndroidKeystoreBiometric, "", std::nullopt, counted);
  EXPECT_EQ(biometric.error().kind(), Kind::kBiometricUnavailable);
  auto no_salt = unwrap_data_key(WrapMethod::kDesktopArgon2, "", std::nullopt, counted);
  EXPECT_EQ(no_salt.error().display(), "internal wallet error: missing desktop salt");
  auto bad_salt = unwrap_data_key(WrapMethod::kDesktopArgon2, "", std::string("AAAA="), counted);
  EXPECT_TRUE(bad_salt.error().detail().starts_with("salt decode: ")) << bad_salt.error().detail();
  EXPECT_EQ(pepper_reads, 0);

  auto short_salt = unwrap_data_key(WrapMethod::kDesktopArgon2, "", std::string("AQIDBA=="), counted);
  EXPECT_EQ(short_salt.error().kind(), Kind::kCrypto);
  EXPECT_TRUE(short_salt.error().detail().starts_with("argon2 derive: "));
}

}  // namespace
}  // namespace korvallin::wallet
