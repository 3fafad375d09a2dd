#include "app/asset_gen/digest.hpp"

#include <array>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace korvallin::app::gen {

std::string sha256_source(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  // Base64 of 32 bytes: 44 characters plus the terminating NUL EVP_EncodeBlock writes.
  std::array<unsigned char, 45> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

}  // namespace korvallin::app::gen
