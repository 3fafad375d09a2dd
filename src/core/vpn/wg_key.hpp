// The computer's own WireGuard key pair, made once and kept sealed in "vpn_wg_private.key".
#pragma once

#include <filesystem>
#include <string>

#include "core/secure/data_protector.hpp"
#include "error.hpp"

namespace korvallin::vpn {

struct WgKeyPair {
  std::string private_key;  // standard Base64 of 32 bytes
  std::string public_key;   // X25519 of the private key, same form
};

// Creates `data_dir` (0700) when missing. An existing file is unsealed (a plain Base64 file left
// by an earlier run is accepted and sealed in its place), trimmed and decoded: failures are
// Other "vpn key decode: {}" and "vpn key invalid length", and the file is never replaced.
// Without a file a new random key is sealed and written atomically, 0600.
Result<WgKeyPair> load_or_create_wg_key(const std::filesystem::path& data_dir, const DataProtector& protector);

}  // namespace korvallin::vpn
