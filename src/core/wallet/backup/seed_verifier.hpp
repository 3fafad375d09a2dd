// Per-word records of the recovery phrase: each word hidden under SHA-256 with its own salt,
// so the device can check the words a user types at chosen positions without keeping the
// phrase. The records never leave the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvallin::wallet {

inline constexpr std::size_t kVerifierWordCount = 12;

struct SeedVerifierWordPayload {
  std::uint32_t position = 0;  // 1 to 12
  std::string salt;            // 12 random bytes, URL-safe Base64 without padding (16 characters)
  std::string digest;          // lower-case hex SHA-256 of "{position}:{salt}:{normalised word}"
  Json to_json() const;
};

// Trimmed, inner runs of white space as one blank, lower-cased.
std::string normalise_word(std::string_view word);

// The 12 records of a valid 12-word English phrase; any other phrase is InvalidMnemonic.
WalletResult<std::vector<SeedVerifierWordPayload>> build_seed_verifier_payloads(std::string_view phrase);
// The records of words already split and checked.
WalletResult<std::vector<SeedVerifierWordPayload>> seed_verifier_payloads_of(const std::vector<std::string>& words);

// Whether `answer`, normalised, is the word the record hides (compared in constant time).
bool answer_matches(const SeedVerifierWordPayload& record, std::string_view answer);

// The records as JSON text and back; a record list of another shape is Storage.
std::string verifier_records_to_json(const std::vector<SeedVerifierWordPayload>& records);
WalletResult<std::vector<SeedVerifierWordPayload>> verifier_records_from_json(std::string_view text);

}  // namespace korvallin::wallet
