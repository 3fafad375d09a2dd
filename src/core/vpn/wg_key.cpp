#include "core/vpn/wg_key.hpp"

#include <sodium.h>

#include "core/secure/atomic_file.hpp"
#include "core/secure/data_key.hpp"
#include "core/secure/private_dir.hpp"
#include "core/vpn/key_text.hpp"
#include "core/vpn/text_fields.hpp"

namespace korvallin::vpn {
namespace {

constexpr std::size_t kKeySize = crypto_scalarmult_curve25519_BYTES;

// Wipes the text it holds when it goes.
struct SecretText {
  std::string text;
  ~SecretText() { wipe_secret(text); }
};

Result<std::string> public_key_of(std::string_view private_key) {
  unsigned char public_key[kKeySize];
  // Clamps the scalar as X25519 prescribes; the stored key stays as drawn.
  if (crypto_scalarmult_curve25519_base(public_key, reinterpret_cast<const unsigned char*>(private_key.data())) != 0)
    return std::unexpected(AppError::other("vpn key invalid"));
  return encode_key_text({reinterpret_cast<const char*>(public_key), kKeySize});
}

Result<WgKeyPair> read_key_file(const std::filesystem::path& file, const std::string& content,
                                const DataProtector& protector) {
  const bool sealed = DataProtector::is_sealed(content);
  SecretText plain;
  if (sealed) {
    auto opened = protector.unseal(content);
    if (!opened) return std::unexpected(opened.error());
    plain.text = std::move(*opened);
  } else {
    plain.text = content;
  }
  const std::string_view key_text = trim_whitespace(plain.text);
  auto decoded = decode_key_text(key_text);
  if (!decoded) return std::unexpected(AppError::other("vpn key decode: " + decoded.error()));
  SecretText key{std::move(*decoded)};
  if (key.text.size() != kKeySize) return std::unexpected(AppError::other("vpn key invalid length"));
  auto public_key = public_key_of(key.text);
  if (!public_key) return std::unexpected(public_key.error());
  WgKeyPair pair{std::string(key_text), std::move(*public_key)};
  if (!sealed) {
    // Best effort: a plain file that cannot be sealed now stays readable as it is.
    if (auto sealed_text = protector.seal(pair.private_key)) (void)write_file_atomically(file, *sealed_text);
  }
  return pair;
}

Result<WgKeyPair> create_key_file(const std::filesystem::path& file, const DataProtector& protector) {
  SecretText key{std::string(kKeySize, '\0')};
  randombytes_buf(key.text.data(), kKeySize);
  auto public_key = public_key_of(key.text);
  if (!public_key) return std::unexpected(public_key.error());
  WgKeyPair pair{encode_key_text(key.text), std::move(*public_key)};
  auto sealed = protector.seal(pair.private_key);
  if (!sealed) return std::unexpected(sealed.error());
  // Never over a file another run made meanwhile: its key may already be in use.
  auto created = create_file_atomically(file, *sealed);
  if (!created) return std::unexpected(created.error());
  if (!*created) {
    auto content = read_file(file);
    if (!content) return std::unexpected(content.error());
    if (!*content) return std::unexpected(AppError::other("vpn key file vanished"));
    return read_key_file(file, **content, protector);
  }
  return pair;
}

}  // namespace

Result<WgKeyPair> load_or_create_wg_key(const std::filesystem::path& data_dir, const DataProtector& protector) {
  if (sodium_init() < 0) return std::unexpected(AppError::other("vpn key: no random source"));
  if (auto made = create_private_directories(data_dir); !made) return std::unexpected(made.error());
  const std::filesystem::path file = data_dir / "vpn_wg_private.key";
  auto content = read_file(file);
  if (!content) return std::unexpected(content.error());
  if (*content) return read_key_file(file, **content, protector);
  return create_key_file(file, protector);
}

}  // namespace korvallin::vpn
