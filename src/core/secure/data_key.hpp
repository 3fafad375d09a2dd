// The 256-bit per-user key that seals local secrets, wiped from memory when dropped.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin {

class DataKey {
 public:
  static constexpr std::size_t kSize = 32;
  using Bytes = std::array<unsigned char, kSize>;

  // Fresh key from the system's cryptographic random source.
  static Result<DataKey> generate();
  // nullopt unless `raw` holds exactly kSize bytes.
  static std::optional<DataKey> from_bytes(std::string_view raw);
  // The key as lower-case hexadecimal, the form kept in the keyring; nullopt when malformed.
  static std::optional<DataKey> from_hex(std::string_view hex);

  DataKey(DataKey&& other) noexcept;
  DataKey& operator=(DataKey&& other) noexcept;
  DataKey(const DataKey&) = delete;
  DataKey& operator=(const DataKey&) = delete;
  ~DataKey();

  const Bytes& bytes() const { return bytes_; }
  std::string_view raw() const;
  // The caller wipes the text (wipe_secret) once it is no longer needed.
  std::string to_hex() const;

 private:
  DataKey() = default;
  Bytes bytes_{};
};

// Overwrites a secret's bytes in a way the compiler cannot drop.
void wipe_secret(std::string& secret);

}  // namespace korvallin
