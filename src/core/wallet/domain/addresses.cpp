#include "core/wallet/domain/addresses.hpp"

#include <openssl/sha.h>

#include <algorithm>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/wallet/ton/checksums.hpp"

namespace korvallin::wallet {
namespace {

constexpr std::uint8_t kBounceableTag = 0x11;
constexpr std::uint8_t kNonBounceableTag = 0x51;
constexpr std::uint8_t kTestOnlyFlag = 0x80;
constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

std::unexpected<WalletError> invalid() { return wallet_failure(WalletError::Kind::kInvalidAddress); }

std::array<std::uint8_t, 4> double_sha256_prefix(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> once{};
  std::array<std::uint8_t, 32> twice{};
  SHA256(bytes.data(), bytes.size(), once.data());
  SHA256(once.data(), once.size(), twice.data());
  return {twice[0], twice[1], twice[2], twice[3]};
}

std::string base58_encode(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> digits;  // base 58, least significant first
  for (const std::uint8_t byte : bytes) {
    unsigned carry = byte;
    for (std::uint8_t& d : digits) {
      carry += static_cast<unsigned>(d) << 8;
      d = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    for (; carry > 0; carry /= 58) digits.push_back(static_cast<std::uint8_t>(carry % 58));
  }
  std::string out(
      static_cast<std::size_t>(std::find_if(bytes.begin(), bytes.end(), [](auto b) { return b != 0; }) - bytes.begin()),
      '1');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out += kBase58[*it];
  return out;
}

std::optional<std::vector<std::uint8_t>> base58_decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;  // base 256, least significant first
  for (const char c : text) {
    const std::size_t value = kBase58.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    unsigned carry = static_cast<unsigned>(value);
    for (std::uint8_t& b : bytes) {
      carry += static_cast<unsigned>(b) * 58;
      b = static_cast<std::uint8_t>(carry);
      carry >>= 8;
    }
    for (; carry > 0; carry >>= 8) bytes.push_back(static_cast<std::uint8_t>(carry));
  }
  const auto zeros =
      static_cast<std::size_t>(std::find_if(text.begin(), text.end(), [](char c) { return c != '1'; }) - text.begin());
  std::vector<std::uint8_t> out(zeros, 0);
  out.insert(out.end(), bytes.rbegin(), bytes.rend());
  return out;
}

}  // namespace

std::string format_friendly_address(const TonAddress& address, bool bounceable, bool test_only) {
  std::array<std::uint8_t, 36> bytes{};
  bytes[0] =
      static_cast<std::uint8_t>((bounceable ? kBounceableTag : kNonBounceableTag) | (test_only ? kTestOnlyFlag : 0));
  bytes[1] = static_cast<std::uint8_t>(address.workchain);
  std::copy(address.hash.begin(), address.hash.end(), bytes.begin() + 2);
  const std::uint16_t crc = ton::crc16_xmodem(std::span(bytes).first<34>());
  bytes[34] = static_cast<std::uint8_t>(crc >> 8);
  bytes[35] = static_cast<std::uint8_t>(crc);
  return encoding::base64_encode(bytes, encoding::kBase64Url);
}

WalletResult<TonAddress> parse_friendly_address(std::string_view text) {
  std::string url_safe(text);
  std::replace(url_safe.begin(), url_safe.end(), '+', '-');
  std::replace(url_safe.begin(), url_safe.end(), '/', '_');
  while (!url_safe.empty() && url_safe.back() == '=') url_safe.pop_back();
  const auto bytes = encoding::base64_decode(url_safe, encoding::kBase64Url);
  if (!bytes || bytes->size() != 36) return invalid();
  const std::uint16_t crc = ton::crc16_xmodem(std::span(*bytes).first(34));
  if ((*bytes)[34] != (crc >> 8) || (*bytes)[35] != (crc & 0xFF)) return invalid();
  TonAddress address{.workchain = static_cast<std::int8_t>((*bytes)[1])};
  std::copy(bytes->begin() + 2, bytes->begin() + 34, address.hash.begin());
  return address;
}

WalletResult<TonAddress> parse_raw_address(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return invalid();
  std::string_view workchain = text.substr(0, colon);
  const bool negative = workchain.starts_with('-');
  if (negative || workchain.starts_with('+')) workchain.remove_prefix(1);
  if (workchain.empty() ||
      !std::all_of(workchain.begin(), workchain.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return invalid();
  }
  int value = 0;
  for (const char c : workchain) {
    value = value * 10 + (c - '0');
    if (value > 128) return invalid();
  }
  if (negative) value = -value;
  if (value < -128 || value > 127) return invalid();
  const auto hash = encoding::hex_decode(text.substr(colon + 1));
  if (!hash || hash->size() != 32) return invalid();
  TonAddress address{.workchain = static_cast<std::int8_t>(value)};
  std::copy(hash->begin(), hash->end(), address.hash.begin());
  return address;
}

std::string raw_address_text(const TonAddress& address) {
  return std::to_string(address.workchain) + ":" + encoding::hex_encode(address.hash);
}

std::string encode_tron_address(const TronAddress& address) {
  std::array<std::uint8_t, 25> bytes{};
  std::copy(address.begin(), address.end(), bytes.begin());
  const auto check = double_sha256_prefix(address);
  std::copy(check.begin(), check.end(), bytes.begin() + 21);
  return base58_encode(bytes);
}

WalletResult<TronAddress> decode_tron_address(std::string_view text) {
  if (text.size() > 64) return invalid();  // bounds the quadratic decoding
  const auto bytes = base58_decode(text);
  if (!bytes || bytes->size() != 25 || (*bytes)[0] != 0x41) return invalid();
  const auto check = double_sha256_prefix(std::span(*bytes).first(21));
  if (!std::equal(check.begin(), check.end(), bytes->begin() + 21)) return invalid();
  TronAddress address{};
  std::copy(bytes->begin(), bytes->begin() + 21, address.begin());
  return address;
}

}  // namespace korvallin::wallet
