#include "core/wallet/backup/seed_verifier.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

#include <fmt/format.h>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/encoding/white_space.hpp"
#include "core/json/bounded_json.hpp"
#include "core/secure/data_key.hpp"
#include "core/wallet/domain/mnemonic.hpp"
#include "core/wallet/service/account_wallet.hpp"

namespace korvallin::wallet {
namespace {

using Kind = WalletError::Kind;
constexpr std::size_t kSaltBytes = 12;
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";  // the one non-ASCII letter whose lower case is ASCII ("k")

std::string digest_of(std::uint32_t position, std::string_view salt, std::string_view normalised) {
  std::string input = fmt::format("{}:{}:{}", position, salt, normalised);
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  korvallin::wipe_secret(input);
  return encoding::hex_encode(digest);
}

std::unexpected<WalletError> bad_records(std::string_view why) {
  return wallet_failure(Kind::kStorage, fmt::format("seed verifier records: {}", why));
}

}  // namespace

Json SeedVerifierWordPayload::to_json() const { return {{"position", position}, {"salt", salt}, {"digest", digest}}; }

std::string normalise_word(std::string_view word) {
  std::string out;
  for (const std::string_view part : encoding::split_white_space(word)) {
    if (!out.empty()) out += ' ';
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part.substr(i).starts_with(kKelvinSign)) {
        out += 'k';
        i += kKelvinSign.size() - 1;
        continue;
      }
      const char c = part[i];
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

WalletResult<std::vector<SeedVerifierWordPayload>> seed_verifier_payloads_of(const std::vector<std::string>& words) {
  if (words.size() != kVerifierWordCount) return wallet_failure(Kind::kInvalidMnemonic);
  std::vector<SeedVerifierWordPayload> records;
  records.reserve(words.size());
  for (std::uint32_t position = 1; const std::string& word : words) {
    std::array<std::uint8_t, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), salt.size()) != 1) {
      return internal_failure("seed verifier salt rng: no random source");
    }
    std::string salt_text = encoding::base64_encode(salt, encoding::kBase64Url);
    std::string normalised = normalise_word(word);
    std::string digest = digest_of(position, salt_text, normalised);
    korvallin::wipe_secret(normalised);
    records.push_back({position, std::move(salt_text), std::move(digest)});
    ++position;
  }
  return records;
}

WalletResult<std::vector<SeedVerifierWordPayload>> build_seed_verifier_payloads(std::string_view phrase) {
  auto words = split_mnemonic(phrase);
  if (!words) return std::unexpected(words.error());
  auto records = seed_verifier_payloads_of(*words);
  wipe_words(*words);
  return records;
}

bool answer_matches(const SeedVerifierWordPayload& record, std::string_view answer) {
  std::string normalised = normalise_word(answer);
  const std::string digest = digest_of(record.position, record.salt, normalised);
  korvallin::wipe_secret(normalised);
  return digest.size() == record.digest.size() && CRYPTO_memcmp(digest.data(), record.digest.data(), digest.size()) == 0;
}

std::string verifier_records_to_json(const std::vector<SeedVerifierWordPayload>& records) {
  Json list = Json::array();
  for (const auto& record : records) list.push_back(record.to_json());
  return list.dump();
}

WalletResult<std::vector<SeedVerifierWordPayload>> verifier_records_from_json(std::string_view text) {
  if (holds_raw_nul(text)) return bad_records("a raw NUL byte");
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array() || list.size() != kVerifierWordCount) return bad_records("not a list of 12");
  std::vector<SeedVerifierWordPayload> records;
  for (std::uint32_t expected = 1; const auto& item : list) {
    if (!item.is_object()) return bad_records("not an object");
    const auto position = item.find("position");
    const auto salt = item.find("salt");
    const auto digest = item.find("digest");
    if (position == item.end() || !position->is_number_unsigned() || position->get<std::uint32_t>() != expected ||
        salt == item.end() || !salt->is_string() || digest == item.end() || !digest->is_string()) {
      return bad_records("malformed record");
    }
    records.push_back({expected++, salt->get<std::string>(), digest->get<std::string>()});
  }
  return records;
}

}  // namespace korvallin::wallet
