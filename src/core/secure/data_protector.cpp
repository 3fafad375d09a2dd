#include "core/secure/data_protector.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "core/secure/atomic_file.hpp"
#include "core/secure/data_key.hpp"
#include "core/secure/key_source.hpp"

namespace korvallin {
namespace {

// The magic cannot begin a JSON text, so sealed files are told from plain ones left by
// earlier runs; the version byte leaves room for another cipher.
constexpr std::string_view kMagic = "KVSEALED";
constexpr char kVersion = 1;
constexpr std::size_t kHeaderSize = kMagic.size() + 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

unsigned char* bytes_at(std::string& s, std::size_t offset) {
  return reinterpret_cast<unsigned char*>(s.data() + offset);
}

const unsigned char* bytes_at(std::string_view s, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(s.data() + offset);
}

AppError seal_failure() { return AppError::other("seal data: cipher failure"); }

AppError unseal_failure() {
  return AppError::other("unseal data: damaged, or sealed for another user or key");
}

std::string header() { return std::string(kMagic) + kVersion; }

std::string read_machine_id(const std::filesystem::path& file) {
  auto content = read_file(file);
  std::string id = content && *content ? std::move(**content) : std::string();
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

}  // namespace

struct DataProtector::Impl {
  DataKey key;
  std::string machine_id;

  // The header is authenticated too, so the version cannot be swapped; the machine id never
  // leaves this process, it only has to match.
  using CipherUpdate = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);
  bool add_associated_data(EVP_CIPHER_CTX* ctx, CipherUpdate update, std::string_view header_bytes) const {
    int len = 0;
    return update(ctx, nullptr, &len, bytes_at(header_bytes, 0), static_cast<int>(kHeaderSize)) == 1 &&
           update(ctx, nullptr, &len, bytes_at(machine_id, 0), static_cast<int>(machine_id.size())) == 1;
  }
};

DataProtector::DataProtector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DataProtector::DataProtector(DataProtector&&) noexcept = default;
DataProtector& DataProtector::operator=(DataProtector&&) noexcept = default;
DataProtector::~DataProtector() = default;

Result<DataProtector> DataProtector::open(const Options& options) {
  std::filesystem::path key_file = options.key_file;
  if (key_file.empty()) {
    auto fallback = default_key_file();
    if (!fallback) return std::unexpected(fallback.error());
    key_file = std::move(*fallback);
  }
  auto key = obtain_data_key(key_file);
  if (!key) return std::unexpected(key.error());
  return DataProtector(std::make_unique<Impl>(Impl{std::move(*key), read_machine_id(options.machine_id_file)}));
}

bool DataProtector::is_sealed(std::string_view content) { return content.starts_with(kMagic); }

Result<std::string> DataProtector::seal(std::string_view plain) const {
  if (plain.size() > INT_MAX - kOverhead) return std::unexpected(AppError::other("seal data: too large"));
  std::string sealed = header();
  sealed.resize(kOverhead + plain.size());
  unsigned char* nonce = bytes_at(sealed, kHeaderSize);
  unsigned char* out = nonce + kNonceSize;
  unsigned char* tag = out + plain.size();
  if (RAND_bytes(nonce, kNonceSize) != 1) return std::unexpected(seal_failure());

  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, impl_->key.bytes().data(), nonce) == 1 &&
      impl_->add_associated_data(ctx.get(), EVP_EncryptUpdate, sealed) &&
      EVP_EncryptUpdate(ctx.get(), out, &len, bytes_at(plain, 0), static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  if (!ok) return std::unexpected(seal_failure());
  return sealed;
}

Result<std::string> DataProtector::unseal(std::string_view sealed) const {
  if (!is_sealed(sealed)) return std::unexpected(AppError::other("unseal data: not sealed data"));
  if (sealed.size() < kOverhead) return std::unexpected(unseal_failure());
  if (sealed[kMagic.size()] != kVersion) {
    return std::unexpected(AppError::other("unseal data: unknown format version"));
  }
  if (sealed.size() > INT_MAX) return std::unexpected(unseal_failure());
  const std::size_t plain_size = sealed.size() - kOverhead;
  const unsigned char* nonce = bytes_at(sealed, kHeaderSize);
  const unsigned char* in = nonce + kNonceSize;
  std::string tag(sealed.substr(kHeaderSize + kNonceSize + plain_size));
  std::string plain(plain_size, '\0');

  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, impl_->key.bytes().data(), nonce) == 1 &&
      impl_->add_associated_data(ctx.get(), EVP_DecryptUpdate, sealed) &&
      EVP_DecryptUpdate(ctx.get(), bytes_at(plain, 0), &len, in, static_cast<int>(plain_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), bytes_at(plain, 0) + len, &len) == 1;
  if (!ok) {
    // Never hand out, or leave in memory, text that failed authentication.
    wipe_secret(plain);
    return std::unexpected(unseal_failure());
  }
  return plain;
}

}  // namespace korvallin
