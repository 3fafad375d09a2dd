// The reader of the password-sealed seed the server keeps for a wallet's backup. The first byte
// picks the form, the rest is split at the first 0x1E. Even: a blob text from outside and a
// password, which never opens (only a box sealed under that password's key could) and never
// crashes. Odd: a seed and a password, sealed here: a password under 8 bytes never seals; a
// sealed blob is the fixed overhead longer than the seed, opens with its password to exactly the
// seed, and opens neither with another password nor with one byte of it changed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/encoding/base64.hpp"
#include "core/secure/aes_gcm.hpp"
#include "core/wallet/service/backup_blob.hpp"
#include "core/wallet/service/sealing.hpp"
#include "fuzz_check.hpp"

namespace {

using korvallin::fuzz::require;
using namespace korvallin::wallet;

// The version byte and the salt before the sealed box.
constexpr std::size_t kBlobOverhead = 1 + kSaltSize + korvallin::aes_gcm::kOverhead;

void outside_blob(std::string_view blob, std::string_view password) {
  require(!decrypt_backup_blob(blob, password).has_value(), "a blob not sealed here never opens");
}

void sealed_here(std::string_view seed, std::string_view password, std::uint8_t flip) {
  const auto blob = encrypt_backup_seed(seed, password);
  if (password.size() < kMinBackupPasswordLength) require(!blob.has_value(), "a short password never seals");
  if (!blob) return;
  auto bytes = korvallin::encoding::base64_decode(*blob);
  require(bytes.has_value() && bytes->size() == seed.size() + kBlobOverhead, "a blob is the seed and the fixed overhead");
  const auto opened = decrypt_backup_blob(*blob, password);
  require(opened.has_value() && *opened == seed, "a sealed blob opens to what was sealed");
  require(!decrypt_backup_blob(*blob, std::string(password) + "!").has_value(), "another password never opens it");
  (*bytes)[flip % bytes->size()] ^= static_cast<std::uint8_t>(1u << (flip % 8));
  require(!decrypt_backup_blob(korvallin::encoding::base64_encode(*bytes), password).has_value(),
          "a changed byte never opens");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view rest = korvallin::fuzz::as_text(data + 1, size - 1);
  const auto split = rest.find('\x1e');
  const std::string_view first = rest.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  if (data[0] % 2 == 0) outside_blob(first, second);
  else sealed_here(first, second, static_cast<std::uint8_t>(data[0] >> 1));
  return 0;
}
