#include "core/secure/data_key.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

namespace korvallin {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Result<DataKey> DataKey::generate() {
  DataKey key;
  if (RAND_bytes(key.bytes_.data(), static_cast<int>(kSize)) != 1) {
    return std::unexpected(AppError::other("no random source for a data key"));
  }
  return key;
}

std::optional<DataKey> DataKey::from_bytes(std::string_view raw) {
  if (raw.size() != kSize) return std::nullopt;
  DataKey key;
  std::copy(raw.begin(), raw.end(), key.bytes_.begin());
  return key;
}

std::optional<DataKey> DataKey::from_hex(std::string_view hex) {
  if (hex.size() != 2 * kSize) return std::nullopt;
  DataKey key;
  for (std::size_t i = 0; i < kSize; ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key.bytes_[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return key;
}

DataKey::DataKey(DataKey&& other) noexcept : bytes_(other.bytes_) {
  OPENSSL_cleanse(other.bytes_.data(), kSize);
}

DataKey& DataKey::operator=(DataKey&& other) noexcept {
  bytes_ = other.bytes_;
  if (this != &other) OPENSSL_cleanse(other.bytes_.data(), kSize);
  return *this;
}

DataKey::~DataKey() { OPENSSL_cleanse(bytes_.data(), kSize); }

std::string_view DataKey::raw() const {
  return {reinterpret_cast<const char*>(bytes_.data()), kSize};
}

std::string DataKey::to_hex() const {
  std::string hex;
  hex.reserve(2 * kSize);
  for (const unsigned char b : bytes_) {
    hex.push_back(kHexDigits[b >> 4]);
    hex.push_back(kHexDigits[b & 0x0f]);
  }
  return hex;
}

void wipe_secret(std::string& secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

}  // namespace korvallin
