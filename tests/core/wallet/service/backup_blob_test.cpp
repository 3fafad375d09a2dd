#include "core/wallet/service/backup_blob.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include "core/encoding/base64.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;

const std::string kSeed = [] {
  std::string seed(64, '\0');
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<char>(i * 7 + 1);
  return seed;
}();

std::string decoded(const std::string& blob) {
  auto bytes = encoding::base64_decode(blob);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(BackupBlob, RoundTripsAndRefusesOtherPasswords) {
  auto blob = encrypt_backup_seed(kSeed, "correct horse");
  auto again = encrypt_backup_seed(kSeed, "correct horse");
  ASSERT_TRUE(blob && again);
  EXPECT_EQ(blob->size(), 148u);
  EXPECT_NE(*blob, *again);  // new salt and nonce
  EXPECT_EQ(decrypt_backup_blob(*blob, "correct horse").value(), kSeed);
  EXPECT_EQ(decrypt_backup_blob(*blob + "\n", "correct horse").value(), kSeed);
  EXPECT_EQ(decrypt_backup_blob(*blob, "correct horsf").error().kind(), Kind::kInvalidBackupPassword);
}

// Made by independent code (libsodium's Argon2id and AES-256-GCM) with a fixed salt and nonce.
TEST(BackupBlob, OpensAFixtureMadeElsewhere) {
  ASSERT_GE(sodium_init(), 0);
  if (crypto_aead_aes256gcm_is_available() == 0) GTEST_SKIP() << "no AES-GCM in libsodium on this CPU";
  const std::string password = "пароль123";
  std::string bytes(1, '\x01');
  bytes += std::string(16, '\x5a');        // salt
  const std::string nonce(12, '\x33');
  std::array<unsigned char, 32> key{};
  ASSERT_EQ(crypto_pwhash(key.data(), key.size(), password.data(), password.size(),
                          reinterpret_cast<const unsigned char*>(bytes.data() + 1), 2, std::size_t{19456} * 1024,
                          crypto_pwhash_ALG_ARGON2ID13),
            0);
  std::string sealed(kSeed.size() + 16, '\0');
  unsigned long long sealed_size = 0;
  crypto_aead_aes256gcm_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &sealed_size,
                                reinterpret_cast<const unsigned char*>(kSeed.data()), kSeed.size(), nullptr, 0,
                                nullptr, reinterpret_cast<const unsigned char*>(nonce.data()), key.data());
  bytes += nonce + sealed;
  EXPECT_EQ(decrypt_backup_blob(encoding::base64_encode(bytes), password).value(), kSeed);
}

TEST(BackupBlob, DamagedBlobsAreAllTheSameRefusal) {
  auto blob = encrypt_backup_seed(kSeed, "correct horse");
  ASSERT_TRUE(blob.has_value());
  const std::string raw = decoded(*blob);
  std::string tampered = raw;
  tampered[40] ^= 1;
  std::string version2 = raw;
  version2[0] = 2;
  const std::string refused[] = {
      encoding::base64_encode(tampered),
      encoding::base64_encode(raw.substr(0, 28)),
      encoding::base64_encode(raw.substr(0, raw.size() - 1)),
      encoding::base64_encode(version2),
      blob->substr(0, 70) + "\n" + blob->substr(70),
      "not base64!",
      "",
  };
  for (const auto& text : refused) {
    auto opened = decrypt_backup_blob(text, "correct horse");
    ASSERT_FALSE(opened.has_value()) << text;
    EXPECT_EQ(opened.error().kind(), Kind::kInvalidBackupPassword);
  }
}

TEST(BackupBlob, PasswordsCountUnicodeScalarValues) {
  EXPECT_EQ(encrypt_backup_seed(kSeed, "1234567").error().kind(), Kind::kInvalidBackupPassword);
  EXPECT_EQ(encrypt_backup_seed(kSeed, "пароль1").error().kind(), Kind::kInvalidBackupPassword);  // 7 letters, 13 bytes
  EXPECT_TRUE(encrypt_backup_seed(kSeed, "парольпа").has_value());                         // 8 letters
}

}  // namespace
}  // namespace korvallin::wallet
