#include "core/wallet/service/backup_blob.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>

#include "core/encoding/base64.hpp"
#include "core/encoding/white_space.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;
constexpr char kBlobVersion = 1;

std::size_t scalar_count(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

WalletResult<std::string> encrypt_backup_seed(std::string_view seed, std::string_view password) {
  if (scalar_count(password) < kMinBackupPasswordLength) return wallet_failure(Kind::kInvalidBackupPassword);
  std::array<std::uint8_t, kSaltSize> salt{};
  if (RAND_bytes(salt.data(), salt.size()) != 1) return wallet_failure(Kind::kCrypto, "backup salt rng: no random source");
  auto key = argon2id_derive(password, salt);
  if (!key) return std::unexpected(key.error());
  auto box = aes_gcm_seal(*key, seed);
  if (!box) return std::unexpected(box.error());
  std::string bytes(1, kBlobVersion);
  bytes.append(reinterpret_cast<const char*>(salt.data()), salt.size()).append(*box);
  return encoding::base64_encode(bytes);
}

WalletResult<std::string> decrypt_backup_blob(std::string_view blob, std::string_view password) {
  const auto refused = wallet_failure(Kind::kInvalidBackupPassword);
  auto bytes = encoding::base64_decode(encoding::trim_white_space(blob));
  if (!bytes || bytes->size() <= 28 || (*bytes)[0] != kBlobVersion) return refused;
  auto key = argon2id_derive(password, std::span(*bytes).subspan(1, kSaltSize));
  if (!key) return refused;
  const std::string_view box(reinterpret_cast<const char*>(bytes->data()) + 1 + kSaltSize,
                             bytes->size() - 1 - kSaltSize);
  auto plain = aes_gcm_open(*key, box);
  if (!plain) return refused;
  return std::move(*plain);
}

WalletResult<std::pair<std::string, std::string>> create_backup_blob(const AccountWallet& account,
                                                                     std::string_view password) {
  auto data_key = account.copy_data_key();
  if (!data_key) return std::unexpected(data_key.error());
  auto vault = read_vault(account.vault_path());
  if (!vault) return std::unexpected(vault.error());
  auto seed = open_seed(*vault, *data_key);
  if (!seed) return std::unexpected(seed.error());
  auto blob = encrypt_backup_seed(*seed, password);
  korvallin::wipe_secret(*seed);
  if (!blob) return std::unexpected(blob.error());
  auto id = device_id(account.meta_path());
  if (!id) return std::unexpected(id.error());
  account.log(LogLevel::kInfo, "backup: encrypted blob created");
  return std::pair(std::move(*blob), std::move(*id));
}

}  // namespace korvallin::wallet
