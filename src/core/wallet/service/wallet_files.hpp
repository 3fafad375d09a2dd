// The files of one account's wallet directory: the vault (sealed seed and wrapped data key),
// the meta file (mode, times, wrapping salt, device id) and the device pepper. Every file is
// owner-only and replaced atomically, so a crash leaves the old or the new file, never a mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/secure/data_protector.hpp"
#include "core/wallet/domain/mnemonic.hpp"
#include "core/wallet/domain/records.hpp"
#include "core/wallet/service/sealing.hpp"

namespace korvallin::wallet {

inline constexpr std::string_view kVaultFile = "wallet.vault";
inline constexpr std::string_view kMetaFile = "wallet_meta.json";
inline constexpr std::string_view kPepperFile = "wallet_device.pepper";
// The backup code's per-word records, sealed under the vault's data key.
inline constexpr std::string_view kVerifierRecordsFile = "seed_verifier.sealed";

struct VaultFile {
  std::uint32_t version = 1;
  WrapMethod wrap_method = WrapMethod::kDesktopArgon2;
  std::string wrapped_key;      // Base64
  std::string seed_ciphertext;  // Base64
  std::int64_t created_at = 0;
};

struct WalletMeta {
  WalletMode mode = WalletMode::kStandard;
  std::int64_t created_at = 0;
  std::int64_t last_unlock_at = 0;
  std::optional<std::string> desktop_salt;
  std::string device_id;
};

// Compact JSON with every key in its fixed order.
std::string vault_to_json(const VaultFile& vault);
std::string meta_to_json(const WalletMeta& meta);
// Unknown keys are skipped; a repeated key, a wrong type or a missing required key is refused.
WalletResult<VaultFile> vault_from_json(std::string_view text);
WalletResult<WalletMeta> meta_from_json(std::string_view text);

bool file_exists(const std::filesystem::path& path);

// NotFound when the file cannot be read; Storage "vault parse: {}" for bad content.
WalletResult<VaultFile> read_vault(const std::filesystem::path& vault_path);
// The vault for `seed`, committed only where none exists: false when one is there already.
WalletResult<bool> commit_new_vault(const std::filesystem::path& vault_path, const WrappedKey& wrapped,
                                    const DataKey& data_key, const Seed& seed, std::int64_t now);
WalletResult<std::string> wrapped_key_bytes(const VaultFile& vault);
WalletResult<std::string> open_seed(const VaultFile& vault, const DataKey& data_key);
WalletResult<void> delete_vault(const std::filesystem::path& vault_path);
WalletResult<void> delete_meta(const std::filesystem::path& meta_path);
WalletResult<void> delete_verifier_records(const std::filesystem::path& records_path);

// nullopt when the file does not exist.
WalletResult<std::optional<WalletMeta>> read_meta(const std::filesystem::path& meta_path);
WalletResult<void> write_meta(const std::filesystem::path& meta_path, const WalletMeta& meta);
// Sets last_unlock_at; a missing file is left missing.
WalletResult<void> touch_last_unlock(const std::filesystem::path& meta_path, std::int64_t now);
// The stored id, or a new one stored first; NotFound without a meta file.
WalletResult<std::string> device_id(const std::filesystem::path& meta_path);
// 32 lower-case hex digits of 16 random bytes; "fallback-<nanoseconds>" without a random source.
std::string new_device_id();

// The per-user data protection, opened on first use.
using ProtectorSource = std::function<Result<const DataProtector*>()>;

// The 32-byte pepper of `dir`, made on first use and always stored sealed for the user; a plain
// 32-byte pepper of an earlier version is sealed in place. A pepper file that cannot be read or
// unsealed is reported and never replaced, so no vault is given up.
WalletResult<Pepper> load_or_create_pepper(const std::filesystem::path& dir, const ProtectorSource& protector);
// Seals a plain 32-byte pepper file in place; other content is left alone.
WalletResult<void> seal_plain_pepper(const std::filesystem::path& pepper_path, const ProtectorSource& protector);

}  // namespace korvallin::wallet
