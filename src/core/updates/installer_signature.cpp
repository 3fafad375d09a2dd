#include "core/updates/installer_signature.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace korvallin::updates {
namespace {

constexpr std::string_view kMagic = "KVUPSIG2";
constexpr std::string_view kDigestLabel = "korvallin installer sha512\n";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kDigestBytes = 64;
// The signed text: label, length (64-bit little-endian), SHA-512 of the signed bytes.
using SignedText = std::array<std::uint8_t, kDigestLabel.size() + 8 + kDigestBytes>;
static_assert(kTrailerBytes == kMagic.size() + kSignatureBytes + 8);
static_assert(crypto_sign_PUBLICKEYBYTES == kPublicKeyBytes && crypto_sign_SEEDBYTES == kSeedBytes);

AppError not_signed(std::string_view why) { return AppError::other(fmt::format("installer signature not valid: {}", why)); }
AppError system_error(std::string_view what) { return AppError::other(fmt::format("{}: {}", what, std::strerror(errno))); }

bool init_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Reads exactly `out.size()` bytes at `offset`; false on a read error or an early end.
bool read_at(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void write_le64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct DigestContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

// The signed text of bytes [0, length) of `fd`; false on a read or digest failure.
bool signed_text(int fd, std::uint64_t length, SignedText& out) {
  DigestContext digest;
  if (digest.ctx == nullptr || EVP_DigestInit_ex(digest.ctx, EVP_sha512(), nullptr) != 1) return false;
  (void)::posix_fadvise(fd, 0, static_cast<off_t>(length), POSIX_FADV_SEQUENTIAL);
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (std::uint64_t at = 0; at < length;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, length - at));
    if (!read_at(fd, std::span(chunk).first(n), at)) return false;
    if (EVP_DigestUpdate(digest.ctx, chunk.data(), n) != 1) return false;
    at += n;
  }
  std::memcpy(out.data(), kDigestLabel.data(), kDigestLabel.size());
  write_le64(out.data() + kDigestLabel.size(), length);
  unsigned int written = 0;
  return EVP_DigestFinal_ex(digest.ctx, out.data() + kDigestLabel.size() + 8, &written) == 1 && written == kDigestBytes;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::uint64_t read_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

Result<void> verify_installer(int fd, const PublicKey& key) {
  if (!init_sodium()) return std::unexpected(AppError::other("the signature library cannot start"));
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(system_error("installer"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_signed("not a regular file"));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kTrailerBytes) return std::unexpected(not_signed("no signature"));
  std::array<std::uint8_t, kTrailerBytes> trailer{};
  if (!read_at(fd, trailer, size - kTrailerBytes)) return std::unexpected(system_error("installer"));
  if (std::memcmp(trailer.data(), kMagic.data(), kMagic.size()) != 0) return std::unexpected(not_signed("no signature"));
  const std::uint64_t signed_length = read_le64(trailer.data() + kMagic.size() + kSignatureBytes);
  if (signed_length != size - kTrailerBytes) return std::unexpected(not_signed("the file was cut or extended"));
  SignedText text{};
  if (!signed_text(fd, signed_length, text)) return std::unexpected(system_error("installer"));
  if (crypto_sign_verify_detached(trailer.data() + kMagic.size(), text.data(), text.size(), key.data()) != 0) {
    return std::unexpected(not_signed("not signed by the release key, or changed after signing"));
  }
  return {};
}

Result<void> sign_installer(const std::filesystem::path& file, const SigningSeed& seed) {
  if (!init_sodium()) return std::unexpected(AppError::other("the signature library cannot start"));
  FdCloser f{::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) return std::unexpected(system_error(file.string()));
  struct stat st{};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(AppError::other(file.string() + ": not a regular file"));
  const auto length = static_cast<std::uint64_t>(st.st_size);
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
  SignedText text{};
  if (!signed_text(f.fd, length, text)) return std::unexpected(system_error(file.string()));
  std::array<std::uint8_t, kTrailerBytes> trailer{};
  std::memcpy(trailer.data(), kMagic.data(), kMagic.size());
  crypto_sign_detached(trailer.data() + kMagic.size(), nullptr, text.data(), text.size(), sk.data());
  sodium_memzero(sk.data(), sk.size());
  write_le64(trailer.data() + kMagic.size() + kSignatureBytes, length);
  if (::pwrite(f.fd, trailer.data(), trailer.size(), static_cast<off_t>(length)) != static_cast<ssize_t>(trailer.size())) {
    return std::unexpected(system_error(file.string()));
  }
  return {};
}

SigningSeed new_signing_seed() {
  SigningSeed seed{};
  (void)init_sodium();
  randombytes_buf(seed.data(), seed.size());
  return seed;
}

PublicKey public_key_of(const SigningSeed& seed) {
  (void)init_sodium();
  PublicKey pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
  sodium_memzero(sk.data(), sk.size());
  return pk;
}

}  // namespace korvallin::updates
