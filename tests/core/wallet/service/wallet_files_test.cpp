#include "core/wallet/service/wallet_files.hpp"

#include <gtest/gtest.h>

#include "core/secure/secure_fixture.hpp"
#include "core/wallet/service/wallet_log.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;
using testing::file_mode;
using testing::read_bytes;
using testing::write_bytes;

TEST(WalletMetaFile, ReadsOptionalKeysAndRefusesMalformedFiles) {
  auto full = meta_from_json(
      R"({"mode":"advanced","created_at":5,"last_unlock_at":-3,"desktop_salt":"AAAAAAAAAAAAAAAAAAAAAA==","device_id":"d","x":[1]})");
  ASSERT_TRUE(full.has_value()) << full.error().display();
  EXPECT_EQ(full->mode, WalletMode::kAdvanced);
  EXPECT_EQ(full->last_unlock_at, -3);
  EXPECT_EQ(full->desktop_salt, "AAAAAAAAAAAAAAAAAAAAAA==");
  EXPECT_EQ(meta_to_json(*full),  // the unknown key goes on the next write
            R"({"mode":"advanced","created_at":5,"last_unlock_at":-3,"desktop_salt":"AAAAAAAAAAAAAAAAAAAAAA==","device_id":"d"})");

  auto bare = meta_from_json(R"({"mode":"standard","created_at":1,"last_unlock_at":1,"desktop_salt":null})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->desktop_salt, std::nullopt);
  EXPECT_EQ(bare->device_id, "");

  const std::string refused[] = {
      "",
      "{",
      "[]",
      R"({"mode":"standard","created_at":1})",
      R"({"mode":"fancy","created_at":1,"last_unlock_at":1})",
      R"({"mode":"standard","created_at":"1","last_unlock_at":1})",
      R"({"mode":"standard","created_at":1,"last_unlock_at":1,"device_id":7})",
      R"({"mode":"standard","created_at":1,"last_unlock_at":1,"created_at":2})",
      R"({"mode":"standard","created_at":9223372036854775808,"last_unlock_at":1})",
      std::string(R"({"mode":"standard","created_at":1,"last_unlock_at":1})") + '\0' + "junk",
  };
  for (const std::string& text : refused) {
    auto meta = meta_from_json(text);
    ASSERT_FALSE(meta.has_value()) << text;
    EXPECT_EQ(meta.error().kind(), Kind::kStorage);
    EXPECT_TRUE(meta.error().detail().starts_with("parse meta: ")) << text;
  }
}

TEST(VaultFileFormat, ReadsAnyVersionAndDecodesOnlyCanonicalBase64) {
  auto vault = vault_from_json(
      R"({"version":7,"wrap_method":"android_keystore_biometric","wrapped_key":"AAE","seed_ciphertext":"","created_at":0})");
  ASSERT_TRUE(vault.has_value()) << vault.error().display();
  EXPECT_EQ(vault->version, 7u);
  EXPECT_EQ(vault->wrap_method, WrapMethod::kAndroidKeystoreBiometric);
  auto wrapped = wrapped_key_bytes(*vault);  // "AAE" lost its padding
  ASSERT_FALSE(wrapped.has_value());
  EXPECT_TRUE(wrapped.error().detail().starts_with("wrapped key decode: "));

  for (const char* text : {R"({"version":-1,"wrap_method":"desktop_argon2","wrapped_key":"","seed_ciphertext":"","created_at":0})",
                           R"({"version":1,"wrap_method":"desktop_argon2","wrapped_key":"","created_at":0})",
                           R"({"version":1,"wrap_method":"plain","wrapped_key":"","seed_ciphertext":"","created_at":0})"}) {
    auto refused = vault_from_json(text);
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_TRUE(refused.error().detail().starts_with("vault parse: "));
  }
}

class WalletFilesTest : public ::testing::Test {
 protected:
  ProtectorSource protector() {
    return [this]() -> Result<const DataProtector*> {
      if (!protector_) {
        auto opened = DataProtector::open({.key_file = home_.path() / "key", .machine_id_file = home_.path() / "id"});
        if (!opened) return std::unexpected(opened.error());
        protector_.emplace(std::move(*opened));
      }
      return &*protector_;
    };
  }
  std::filesystem::path dir() const { return home_.path() / "account"; }

  testing::TempDir home_;
  testing::NoKeyringEnv no_keyring_{home_.path()};
  std::optional<DataProtector> protector_;
};

TEST_F(WalletFilesTest, MissingFilesReadAsTheirOwnAnswers) {
  EXPECT_EQ(read_vault(dir() / kVaultFile).error().kind(), Kind::kNotFound);
  EXPECT_EQ(read_meta(dir() / kMetaFile).value(), std::nullopt);
  EXPECT_EQ(device_id(dir() / kMetaFile).error().kind(), Kind::kNotFound);
  EXPECT_TRUE(touch_last_unlock(dir() / kMetaFile, 5).has_value());
  EXPECT_FALSE(file_exists(dir() / kMetaFile));
}

TEST_F(WalletFilesTest, DeviceIdIsMadeOnceAndKept) {
  ASSERT_TRUE(write_meta(dir() / kMetaFile, WalletMeta{}).has_value());
  EXPECT_EQ(file_mode(dir() / kMetaFile), 0600u);
  auto first = device_id(dir() / kMetaFile);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(device_id(dir() / kMetaFile).value(), *first);
}

TEST_F(WalletFilesTest, PepperIsSealedForTheUserAndNeverReplacedWhenBad) {
  auto made = load_or_create_pepper(dir(), protector());
  ASSERT_TRUE(made.has_value()) << made.error().display();
  const auto path = dir() / kPepperFile;
  EXPECT_EQ(file_mode(path), 0600u);
  EXPECT_TRUE(DataProtector::is_sealed(read_bytes(path)));
  EXPECT_EQ(load_or_create_pepper(dir(), protector())->bytes, made->bytes);

  // A plain pepper of an earlier version is used and sealed in place.
  const std::string plain(32, '\x07');
  write_bytes(path, plain);
  auto legacy = load_or_create_pepper(dir(), protector());
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ(std::string(legacy->bytes.begin(), legacy->bytes.end()), plain);
  EXPECT_TRUE(DataProtector::is_sealed(read_bytes(path)));

  for (const std::string& bad : {std::string(31, 'x'), std::string("KVSEALED\x01garbage-garbage-garbage-garbage")}) {
    write_bytes(path, bad);
    auto refused = load_or_create_pepper(dir(), protector());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Kind::kStorage);
    EXPECT_EQ(read_bytes(path), bad);
  }
}

TEST(WalletLogLine, PadsTheLevelToFive) {
  EXPECT_EQ(wallet_log_line(12, LogLevel::kInfo, "wallet locked"), "[12] INFO  wallet locked");
  EXPECT_EQ(wallet_log_line(0, LogLevel::kWarn, "w"), "[0] WARN  w");
  EXPECT_EQ(wallet_log_line(-1, LogLevel::kError, "e"), "[-1] ERROR e");
}

}  // namespace
}  // namespace korvallin::wallet
