#include "core/wallet/domain/mnemonic.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/encoding/white_space.hpp"
#include "core/secure/data_key.hpp"

namespace korvallin::wallet {

std::span<const std::string_view> bip39_english_list();  // generated from the Debian word list

namespace {

constexpr std::size_t kEntropyBytes = 16;

// The 11-bit index of each word, or none when a word is not in the list.
std::optional<std::vector<std::uint16_t>> word_indices(std::span<const std::string> words) {
  const auto list = bip39_english_words();
  std::vector<std::uint16_t> indices;
  for (const std::string& word : words) {
    const auto it = std::lower_bound(list.begin(), list.end(), word);
    if (it == list.end() || *it != word) return std::nullopt;
    indices.push_back(static_cast<std::uint16_t>(it - list.begin()));
  }
  return indices;
}

// Known words, a length BIP-39 allows and the checksum over the entropy.
bool is_valid_phrase(std::span<const std::string> words) {
  const std::size_t n = words.size();
  if (n < 12 || n > 24 || n % 3 != 0) return false;
  auto indices = word_indices(words);
  if (!indices) return false;
  const std::size_t entropy_bits = n * 11 * 32 / 33;
  Secret<33> bits;  // entropy and checksum, packed
  for (std::size_t i = 0; i < n * 11; ++i) {
    if (((*indices)[i / 11] >> (10 - i % 11) & 1) != 0) bits.bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  std::fill(indices->begin(), indices->end(), 0);
  Secret<32> digest;
  SHA256(bits.bytes.data(), entropy_bits / 8, digest.bytes.data());
  for (std::size_t i = 0; i < n / 3; ++i) {
    const std::size_t at = entropy_bits + i;
    const bool stored = (bits.bytes[at / 8] >> (7 - at % 8) & 1) != 0;
    const bool expected = (digest.bytes[i / 8] >> (7 - i % 8) & 1) != 0;
    if (stored != expected) return false;
  }
  return true;
}

std::string joined(std::span<const std::string> words) {
  std::size_t size = 0;
  for (const std::string& w : words) size += w.size() + 1;
  std::string text;
  text.reserve(size);  // one allocation, so no unwiped copy is left behind by growth
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  return text;
}

}  // namespace

std::span<const std::string_view> bip39_english_words() { return bip39_english_list(); }

WalletResult<std::vector<std::string>> split_mnemonic(std::string_view text) {
  std::vector<std::string> words;
  for (const std::string_view word : encoding::split_white_space(text)) words.emplace_back(word);
  if (!is_valid_phrase(words)) {
    for (std::string& w : words) korvallin::wipe_secret(w);
    return wallet_failure(WalletError::Kind::kInvalidMnemonic);
  }
  return words;
}

std::vector<std::string> mnemonic_from_entropy(std::span<const std::uint8_t> entropy) {
  Secret<33> bits;
  std::copy(entropy.begin(), entropy.end(), bits.bytes.begin());
  Secret<32> digest;
  SHA256(entropy.data(), entropy.size(), digest.bytes.data());
  bits.bytes[entropy.size()] = digest.bytes[0];
  const std::size_t word_count = entropy.size() * 8 * 33 / 32 / 11;
  const auto list = bip39_english_words();
  std::vector<std::string> words;
  for (std::size_t w = 0; w < word_count; ++w) {
    std::size_t index = 0;
    for (std::size_t i = w * 11; i < w * 11 + 11; ++i) index = index << 1 | (bits.bytes[i / 8] >> (7 - i % 8) & 1);
    words.emplace_back(list[index]);
  }
  return words;
}

WalletResult<std::vector<std::string>> generate_mnemonic() {
  Secret<kEntropyBytes> entropy;
  if (RAND_bytes(entropy.bytes.data(), static_cast<int>(entropy.bytes.size())) != 1) {
    const char* reason = ERR_reason_error_string(ERR_get_error());
    return internal_failure("os rng: " + std::string(reason != nullptr ? reason : "random source failed"));
  }
  return mnemonic_from_entropy(entropy.bytes);
}

Seed bip39_seed(std::string_view phrase, std::string_view passphrase) {
  std::string salt = "mnemonic";
  salt += passphrase;
  Seed seed;
  PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), 2048, EVP_sha512(), static_cast<int>(seed.bytes.size()),
                    seed.bytes.data());
  korvallin::wipe_secret(salt);
  return seed;
}

WalletResult<Seed> seed_from_words(std::span<const std::string> words) {
  if (!is_valid_phrase(words)) return wallet_failure(WalletError::Kind::kInvalidMnemonic);
  std::string text = joined(words);
  Seed seed = bip39_seed(text, "");
  korvallin::wipe_secret(text);
  return seed;
}

}  // namespace korvallin::wallet
