// AES-256-GCM boxes: a fresh random 96-bit nonce, the ciphertext and the 128-bit tag, with
// optional associated data. The one cipher routine behind sealed local files and the wallet.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvallin::aes_gcm {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kOverhead = kNonceSize + kTagSize;

enum class SealFailure : std::uint8_t { kNonceSource, kCipher };

// nonce || ciphertext || tag.
std::expected<std::string, SealFailure> seal(std::span<const std::uint8_t, kKeySize> key, std::string_view plain,
                                             std::string_view associated = {});

// The plaintext, or nullopt for a box too short to hold a nonce and a tag, a tag that does not
// verify (wrong key, changed bytes or associated data) or a cipher failure; nothing unverified
// is ever handed out.
std::optional<std::string> open(std::span<const std::uint8_t, kKeySize> key, std::string_view box,
                                std::string_view associated = {});

}  // namespace korvallin::aes_gcm
