#include "core/wallet/backup/backup_code.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/json/bounded_json.hpp"
#include "core/secure/atomic_file.hpp"
#include "core/secure/data_key.hpp"
#include "core/wallet/backup/seed_verifier.hpp"
#include "core/wallet/backup/verifier_key.hpp"
#include "core/wallet/service/sealing.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;

// Names the vault the records belong to: its sealed seed is new for every vault.
std::string vault_tag(const VaultFile& vault) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(vault.seed_ciphertext.data()), vault.seed_ciphertext.size(),
         digest.data());
  return encoding::hex_encode(digest);
}

struct Unlocked {
  DataKey data_key;
  VaultFile vault;
  Seed seed;
};

WalletResult<Unlocked> unlocked_seed(const AccountWallet& account) {
  auto data_key = account.copy_data_key();
  if (!data_key) return std::unexpected(data_key.error());
  auto vault = read_vault(account.vault_path());
  if (!vault) return std::unexpected(vault.error());
  auto plain = open_seed(*vault, *data_key);
  if (!plain) return std::unexpected(plain.error());
  Unlocked out{std::move(*data_key), std::move(*vault), {}};
  const bool full = plain->size() == out.seed.bytes.size();
  if (full) std::copy(plain->begin(), plain->end(), out.seed.bytes.begin());
  korvallin::wipe_secret(*plain);
  if (!full) return internal_failure("decrypted seed has unexpected length");
  return out;
}

// The file's JSON: {"version": 1, "vault": tag, "records": Base64 of the sealed record list}.
std::optional<nlohmann::json> read_records_file(const AccountWallet& account) {
  auto content = read_file(account.verifier_records_path());
  if (!content || !*content || holds_raw_nul(**content)) return std::nullopt;
  auto file = nlohmann::json::parse(**content, nullptr, false);
  if (!file.is_object() || file.value("version", 0) != 1 || !file.contains("vault") || !file["vault"].is_string() ||
      !file.contains("records") || !file["records"].is_string()) {
    return std::nullopt;
  }
  return file;
}

WalletResult<std::vector<SeedVerifierWordPayload>> open_records(const AccountWallet& account, const Unlocked& wallet) {
  const auto not_registered = internal_failure("seed verifier not registered on this device");
  auto file = read_records_file(account);
  if (!file || (*file)["vault"].get<std::string>() != vault_tag(wallet.vault)) return not_registered;
  auto box = encoding::base64_decode((*file)["records"].get<std::string>());
  if (!box) return not_registered;
  auto plain = aes_gcm_open(wallet.data_key, {reinterpret_cast<const char*>(box->data()), box->size()});
  if (!plain) return not_registered;
  auto records = verifier_records_from_json(*plain);
  korvallin::wipe_secret(*plain);
  return records;
}

}  // namespace

WalletResult<std::string> register_seed_verifier(const AccountWallet& account, std::string_view phrase) {
  auto words = split_mnemonic(phrase);
  if (!words) return std::unexpected(words.error());
  if (words->size() != kVerifierWordCount) {
    wipe_words(*words);
    return wallet_failure(Kind::kInvalidMnemonic);
  }
  auto typed = seed_from_words(*words);
  auto records = seed_verifier_payloads_of(*words);
  wipe_words(*words);
  if (!typed) return std::unexpected(typed.error());
  if (!records) return std::unexpected(records.error());
  auto wallet = unlocked_seed(account);
  if (!wallet) return std::unexpected(wallet.error());
  if (CRYPTO_memcmp(typed->bytes.data(), wallet->seed.bytes.data(), typed->bytes.size()) != 0) {
    return wallet_failure(Kind::kInvalidMnemonic);
  }
  std::string plain = verifier_records_to_json(*records);
  auto box = aes_gcm_seal(wallet->data_key, plain);
  korvallin::wipe_secret(plain);
  if (!box) return std::unexpected(box.error());
  const nlohmann::json file = {{"version", 1}, {"vault", vault_tag(wallet->vault)}, {"records", encoding::base64_encode(*box)}};
  if (auto written = write_file_atomically(account.verifier_records_path(), file.dump()); !written) {
    return wallet_failure(Kind::kStorage, "write seed verifier: " + written.error().display());
  }
  account.log(LogLevel::kInfo, "backup: seed verifier registered");
  return verifier_public_key(wallet->seed);
}

bool has_verifier_records(const AccountWallet& account) {
  auto file = read_records_file(account);
  if (!file) return false;
  auto vault = read_vault(account.vault_path());
  return vault && (*file)["vault"].get<std::string>() == vault_tag(*vault);
}

WalletResult<void> check_backup_answers(const AccountWallet& account, const BackupChallengeTicket& challenge,
                                        const std::vector<std::string>& answers) {
  auto wallet = unlocked_seed(account);
  if (!wallet) return std::unexpected(wallet.error());
  auto records = open_records(account, *wallet);
  if (!records) return std::unexpected(records.error());
  if (challenge.positions.empty() || answers.size() != challenge.positions.size()) {
    return wallet_failure(Kind::kInvalidMnemonic);
  }
  bool all_match = true;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::int32_t position = challenge.positions[i];
    if (position < 1 || position > static_cast<std::int32_t>(records->size())) return wallet_failure(Kind::kInvalidMnemonic);
    all_match = answer_matches((*records)[static_cast<std::size_t>(position - 1)], answers[i]) && all_match;
  }
  if (!all_match) return wallet_failure(Kind::kInvalidMnemonic);
  return {};
}

WalletResult<std::string> sign_backup_proof(const AccountWallet& account, const BackupChallengeTicket& challenge,
                                            std::string_view operation, std::optional<std::string_view> blob) {
  auto wallet = unlocked_seed(account);
  if (!wallet) return std::unexpected(wallet.error());
  return sign_proof(wallet->seed,
                    {.challenge_id = challenge.id, .nonce = challenge.nonce, .operation = operation, .blob = blob});
}

}  // namespace korvallin::wallet
