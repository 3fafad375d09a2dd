#include "core/updates/installer_signature.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace korvallin::updates {
namespace {

// The two formats: the magic at the trailer's start and the label of the signed text. The
// labels differ, so a signature of one format never verifies as the other.
struct Format {
  std::string_view magic;
  std::string_view label;
  bool versioned;
};
constexpr Format kUnversioned{"KVUPSIG2", "korvallin installer sha512\n", false};
constexpr Format kVersioned{"KVUPSIG3", "korvallin installer sha512 versioned\n", true};
static_assert(kUnversioned.label.size() < kVersioned.label.size());

constexpr std::size_t kMagicBytes = 8;
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kDigestBytes = 64;
// The signed text: label, length (64-bit little-endian), SHA-512 of the signed bytes. Sized for
// the longer label; `signed_text` answers the used part.
using SignedText = std::array<std::uint8_t, kVersioned.label.size() + 8 + kDigestBytes>;
static_assert(kTrailerBytes == kMagicBytes + kSignatureBytes + 8);
static_assert(kUnversioned.magic.size() == kMagicBytes && kVersioned.magic.size() == kMagicBytes);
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

// The signed text of bytes [0, length) of `fd` under `label`, its used part in `out`; none on a
// read or digest failure.
std::optional<std::span<const std::uint8_t>> signed_text(int fd, std::uint64_t length, std::string_view label,
                                                         SignedText& out) {
  DigestContext digest;
  if (digest.ctx == nullptr || EVP_DigestInit_ex(digest.ctx, EVP_sha512(), nullptr) != 1) return std::nullopt;
  (void)::posix_fadvise(fd, 0, static_cast<off_t>(length), POSIX_FADV_SEQUENTIAL);
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (std::uint64_t at = 0; at < length;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, length - at));
    if (!read_at(fd, std::span(chunk).first(n), at)) return std::nullopt;
    if (EVP_DigestUpdate(digest.ctx, chunk.data(), n) != 1) return std::nullopt;
    at += n;
  }
  std::memcpy(out.data(), label.data(), label.size());
  write_le64(out.data() + label.size(), length);
  unsigned int written = 0;
  if (EVP_DigestFinal_ex(digest.ctx, out.data() + label.size() + 8, &written) != 1 || written != kDigestBytes) {
    return std::nullopt;
  }
  return std::span<const std::uint8_t>(out).first(label.size() + 8 + kDigestBytes);
}

bool is_version_text(std::string_view version) {
  if (version.empty() || version.size() > kMaxVersionBytes) return false;
  return std::ranges::all_of(version, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+' || c == '_';
  });
}

// The version at the end of the signed bytes [0, length): its text, then one byte of its length.
Result<std::string> signed_version(int fd, std::uint64_t length) {
  std::array<std::uint8_t, 1> size{};
  if (length < 1 || !read_at(fd, size, length - 1)) return std::unexpected(AppError::other("installer: no version"));
  std::string version(size[0], '\0');
  if (length - 1 < version.size() ||
      !read_at(fd, std::span(reinterpret_cast<std::uint8_t*>(version.data()), version.size()), length - 1 - version.size())) {
    return std::unexpected(AppError::other("installer: no version"));
  }
  if (!is_version_text(version)) return std::unexpected(AppError::other("installer: the version is not a version text"));
  return version;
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

Result<std::optional<std::string>> verify_installer_version(int fd, const PublicKey& key) {
  if (!init_sodium()) return std::unexpected(AppError::other("the signature library cannot start"));
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(system_error("installer"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_signed("not a regular file"));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kTrailerBytes) return std::unexpected(not_signed("no signature"));
  std::array<std::uint8_t, kTrailerBytes> trailer{};
  if (!read_at(fd, trailer, size - kTrailerBytes)) return std::unexpected(system_error("installer"));
  const std::string_view magic(reinterpret_cast<const char*>(trailer.data()), kMagicBytes);
  const Format* format = magic == kVersioned.magic ? &kVersioned : magic == kUnversioned.magic ? &kUnversioned : nullptr;
  if (format == nullptr) return std::unexpected(not_signed("no signature"));
  const std::uint64_t signed_length = read_le64(trailer.data() + kMagicBytes + kSignatureBytes);
  if (signed_length != size - kTrailerBytes) return std::unexpected(not_signed("the file was cut or extended"));
  SignedText text{};
  const auto used = signed_text(fd, signed_length, format->label, text);
  if (!used) return std::unexpected(system_error("installer"));
  if (crypto_sign_verify_detached(trailer.data() + kMagicBytes, used->data(), used->size(), key.data()) != 0) {
    return std::unexpected(not_signed("not signed by the release key, or changed after signing"));
  }
  if (!format->versioned) return std::optional<std::string>();
  auto version = signed_version(fd, signed_length);
  if (!version) return std::unexpected(version.error());
  return std::optional<std::string>(std::move(*version));
}

Result<void> verify_installer(int fd, const PublicKey& key) {
  auto verified = verify_installer_version(fd, key);
  if (!verified) return std::unexpected(verified.error());
  return {};
}

namespace {

// Appends `tail` (the version record, or nothing) and the trailer of `format`.
Result<void> append_signature(const std::filesystem::path& file, const SigningSeed& seed, const Format& format,
                              std::span<const std::uint8_t> tail) {
  if (!init_sodium()) return std::unexpected(AppError::other("the signature library cannot start"));
  FdCloser f{::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) return std::unexpected(system_error(file.string()));
  struct stat st{};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(AppError::other(file.string() + ": not a regular file"));
  const auto body = static_cast<std::uint64_t>(st.st_size);
  if (!tail.empty() && ::pwrite(f.fd, tail.data(), tail.size(), static_cast<off_t>(body)) != static_cast<ssize_t>(tail.size())) {
    return std::unexpected(system_error(file.string()));
  }
  const std::uint64_t length = body + tail.size();
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
  SignedText text{};
  const auto used = signed_text(f.fd, length, format.label, text);
  if (!used) {
    sodium_memzero(sk.data(), sk.size());
    return std::unexpected(system_error(file.string()));
  }
  std::array<std::uint8_t, kTrailerBytes> trailer{};
  std::memcpy(trailer.data(), format.magic.data(), kMagicBytes);
  crypto_sign_detached(trailer.data() + kMagicBytes, nullptr, used->data(), used->size(), sk.data());
  sodium_memzero(sk.data(), sk.size());
  write_le64(trailer.data() + kMagicBytes + kSignatureBytes, length);
  if (::pwrite(f.fd, trailer.data(), trailer.size(), static_cast<off_t>(length)) != static_cast<ssize_t>(trailer.size())) {
    return std::unexpected(system_error(file.string()));
  }
  return {};
}

}  // namespace

Result<void> sign_versioned_installer(const std::filesystem::path& file, const SigningSeed& seed,
                                      std::string_view version) {
  if (!is_version_text(version)) {
    return std::unexpected(AppError::other(fmt::format("not a version text: \"{}\"", version)));
  }
  std::vector<std::uint8_t> tail(version.begin(), version.end());
  tail.push_back(static_cast<std::uint8_t>(version.size()));
  return append_signature(file, seed, kVersioned, tail);
}

Result<void> sign_installer(const std::filesystem::path& file, const SigningSeed& seed) {
  return append_signature(file, seed, kUnversioned, {});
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
