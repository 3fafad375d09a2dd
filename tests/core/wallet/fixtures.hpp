// The committed wallet fixtures and small conversions the wallet tests share.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/encoding/hex.hpp"

namespace korvallin::wallet::testing {

inline nlohmann::json load_fixture(const std::string& name) {
  std::ifstream in(std::string(KORVALLIN_WALLET_FIXTURES) + "/" + name);
  return nlohmann::json::parse(in);
}

// One member by value, safe to loop over (a member of a temporary is not).
inline nlohmann::json load_fixture(const std::string& name, const char* member) { return load_fixture(name)[member]; }

inline std::vector<std::uint8_t> unhex(std::string_view text) { return encoding::hex_decode(text).value(); }

template <std::size_t N>
std::array<std::uint8_t, N> unhex_array(std::string_view text) {
  const auto bytes = unhex(text);
  std::array<std::uint8_t, N> out{};
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

template <class Bytes>
std::string hex(const Bytes& bytes) {
  return encoding::hex_encode(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

}  // namespace korvallin::wallet::testing
