// Secret bytes of the wallet (seeds, private keys, chain codes) are overwritten with zeros
// when they go, on every path.
#pragma once

#include <openssl/crypto.h>

#include <array>
#include <cstdint>
#include <span>

namespace korvallin::wallet {

// Texts are wiped with the secure layer's wipe_secret.
inline void wipe_secret(std::span<std::uint8_t> bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

// A fixed-size secret that wipes itself; copies wipe themselves too.
template <std::size_t N>
struct Secret {
  std::array<std::uint8_t, N> bytes{};

  Secret() = default;
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;
  ~Secret() { wipe_secret(bytes); }

  std::span<const std::uint8_t, N> view() const { return bytes; }
};

}  // namespace korvallin::wallet
