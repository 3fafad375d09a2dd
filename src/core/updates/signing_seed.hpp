// The file that holds a signing seed: 64 hex digits, owner-only. Used by korvallin-sign and the
// tests; the application itself only ever holds the public key.
#pragma once

#include <filesystem>

#include "core/updates/installer_signature.hpp"
#include "error.hpp"

namespace korvallin::updates {

Result<SigningSeed> read_signing_seed(const std::filesystem::path& file);

// Refuses to replace a file that is already there.
Result<void> write_new_signing_seed(const std::filesystem::path& file, const SigningSeed& seed);

}  // namespace korvallin::updates
