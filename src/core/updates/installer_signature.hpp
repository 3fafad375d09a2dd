// Installer signatures: an Ed25519 signature over a labelled digest of the file's bytes before a
// fixed trailer of 80 bytes: a magic, the 64-byte signature and the length of the signed bytes
// as 64-bit little-endian. The digest is SHA-512 (OpenSSL's, several times faster than a
// portable one on large files); the signed text is the label, the length and the digest. An ELF
// program runs with the trailer appended; the check streams the file, so its size costs no memory.
// "KVUPSIG3" files end their signed bytes with the installer's version (its text, then one byte
// of its length) and sign under a label of their own; the older "KVUPSIG2" files carry none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::updates {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSeedBytes = 32;
inline constexpr std::size_t kTrailerBytes = 8 + 64 + 8;

using PublicKey = std::array<std::uint8_t, kPublicKeyBytes>;
using SigningSeed = std::array<std::uint8_t, kSeedBytes>;

inline constexpr std::size_t kMaxVersionBytes = 64;

// Verifies the file open at `fd` (from its first byte; the descriptor's offset is not used).
// Other with a short reason when it is not signed by `key`, or not a regular file.
Result<void> verify_installer(int fd, const PublicKey& key);
// The same check, answering the signed version (none for a file of the older format).
Result<std::optional<std::string>> verify_installer_version(int fd, const PublicKey& key);

// Appends `version` (1 to kMaxVersionBytes letters, digits, ".", "-", "+" and "_") and the
// trailer signing the file's bytes and that version with the key made from `seed`.
Result<void> sign_versioned_installer(const std::filesystem::path& file, const SigningSeed& seed,
                                      std::string_view version);
// Appends the older trailer, which signs no version: it verifies, but is never installed.
Result<void> sign_installer(const std::filesystem::path& file, const SigningSeed& seed);

// A new random seed, and the public key of a seed.
SigningSeed new_signing_seed();
PublicKey public_key_of(const SigningSeed& seed);

// The key release installers are signed with, pinned at build time.
const PublicKey& release_public_key();

}  // namespace korvallin::updates
