#include "core/secure/aes_gcm.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "core/secure/data_key.hpp"

namespace korvallin::aes_gcm {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

std::expected<std::string, SealFailure> seal(std::span<const std::uint8_t, kKeySize> key, std::string_view plain,
                                             std::string_view associated) {
  if (plain.size() > INT_MAX - kOverhead || associated.size() > INT_MAX) {
    return std::unexpected(SealFailure::kCipher);
  }
  std::string box(kOverhead + plain.size(), '\0');
  unsigned char* nonce = bytes_of(box);
  unsigned char* out = nonce + kNonceSize;
  unsigned char* tag = out + plain.size();
  if (RAND_bytes(nonce, kNonceSize) != 1) return std::unexpected(SealFailure::kNonceSource);

  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
      (associated.empty() ||
       EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes_of(associated), static_cast<int>(associated.size())) == 1) &&
      EVP_EncryptUpdate(ctx.get(), out, &len, bytes_of(plain), static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  if (!ok) {
    wipe_secret(box);
    return std::unexpected(SealFailure::kCipher);
  }
  return box;
}

std::optional<std::string> open(std::span<const std::uint8_t, kKeySize> key, std::string_view box,
                                std::string_view associated) {
  if (box.size() < kOverhead || box.size() > INT_MAX || associated.size() > INT_MAX) return std::nullopt;
  const std::size_t plain_size = box.size() - kOverhead;
  const unsigned char* nonce = bytes_of(box);
  const unsigned char* in = nonce + kNonceSize;
  std::string tag(box.substr(kNonceSize + plain_size));
  std::string plain(plain_size, '\0');

  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
      (associated.empty() ||
       EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes_of(associated), static_cast<int>(associated.size())) == 1) &&
      EVP_DecryptUpdate(ctx.get(), bytes_of(plain), &len, in, static_cast<int>(plain_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), bytes_of(plain) + len, &len) == 1;
  if (!ok) {
    wipe_secret(plain);
    return std::nullopt;
  }
  return plain;
}

}  // namespace korvallin::aes_gcm
