// The 12-word BIP-39 mnemonic (English list) and the 64-byte seed computed from it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/wallet/secret.hpp"
#include "error.hpp"

namespace korvallin::wallet {

using Seed = Secret<64>;

// The 2048 words of the BIP-39 English list, in order.
std::span<const std::string_view> bip39_english_words();

// Words of a phrase the user typed: trimmed, split on white space, checked as a BIP-39
// phrase of any length the standard allows. Every refusal is InvalidMnemonic.
WalletResult<std::vector<std::string>> split_mnemonic(std::string_view text);

// 12 words from 128 bits of the system's random source.
WalletResult<std::vector<std::string>> generate_mnemonic();
std::vector<std::string> mnemonic_from_entropy(std::span<const std::uint8_t> entropy);

// The seed of the wallet (empty passphrase); InvalidMnemonic unless the words form a valid phrase.
WalletResult<Seed> seed_from_words(std::span<const std::string> words);
// PBKDF2-HMAC-SHA512 of the phrase, as BIP-39 defines it; the words are not checked.
Seed bip39_seed(std::string_view phrase, std::string_view passphrase);

}  // namespace korvallin::wallet
