#include <string_view>

#include "core/updates/installer_signature.hpp"
#include "update_release_key.h"  // generated: KORVALLIN_RELEASE_KEY_HEX

namespace korvallin::updates {
namespace {

consteval std::uint8_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  throw "the release key holds a character that is not a hex digit";
}

consteval PublicKey parse_key(std::string_view hex) {
  if (hex.size() != 2 * kPublicKeyBytes) throw "the release key is not 64 hex digits";
  PublicKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<std::uint8_t>(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
  }
  return key;
}

constexpr PublicKey kReleaseKey = parse_key(KORVALLIN_RELEASE_KEY_HEX);

}  // namespace

const PublicKey& release_public_key() { return kReleaseKey; }

}  // namespace korvallin::updates
