// Sealing local secrets for the current user (AES-256-GCM under the per-user data key).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin {

// Thread rules: seal and unseal may be called from any thread at once.
class DataProtector {
 public:
  struct Options {
    // Where the key is kept when no desktop keyring answers; empty means default_key_file().
    std::filesystem::path key_file;
    // Bound into every seal, so a copied home directory does not open on another machine.
    std::filesystem::path machine_id_file = "/etc/machine-id";
    // Where the files sealed under the key lie: moved aside with a damaged key file.
    std::filesystem::path sealed_dir{};
  };

  // Finds or creates the per-user key (see obtain_data_key). A missing machine-id file leaves
  // seals bound to the user's key alone.
  static Result<DataProtector> open(const Options& options);

  // True when `content` starts with the sealed-data header, so it is no plain JSON text.
  static bool is_sealed(std::string_view content);

  // Header, a fresh random 96-bit nonce, the ciphertext and the 128-bit tag.
  Result<std::string> seal(std::string_view plain) const;
  // Fails when the content is not sealed, was changed, or was sealed under another key.
  Result<std::string> unseal(std::string_view sealed) const;

  DataProtector(DataProtector&&) noexcept;
  DataProtector& operator=(DataProtector&&) noexcept;
  ~DataProtector();

 private:
  struct Impl;
  explicit DataProtector(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvallin
