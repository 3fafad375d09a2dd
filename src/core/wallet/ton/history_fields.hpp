// The member readers the history parsers share. A missing member and a member of the wrong
// JSON type read alike, as the default. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/wallet/domain/amount.hpp"
#include "core/wallet/domain/records.hpp"
#include "core/wallet/ton/big_numbers.hpp"

namespace korvallin::wallet::history {

inline const nlohmann::json& member(const nlohmann::json& value, const char* key) {
  static const nlohmann::json kMissing;
  if (!value.is_object()) return kMissing;
  const auto it = value.find(key);
  return it == value.end() ? kMissing : *it;
}

inline std::string text(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : ""; }

// An integer within the signed 64-bit range; 0 otherwise.
inline std::int64_t whole_seconds(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(n) : 0;
  }
  return value.is_number_integer() ? value.get<std::int64_t>() : 0;
}

// A non-negative JSON integer within 64 bits.
inline std::optional<Uint128> unsigned_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

// Decimal text, or a non-negative integer; anything else reads 0.
inline Uint128 lenient_amount(const nlohmann::json& value) {
  if (value.is_string()) return parse_uint128(value.get_ref<const std::string&>()).value_or(0);
  return unsigned_integer(value).value_or(0);
}

struct ItemParts {
  WalletNetwork network;
  WalletCoin coin;
  TransferDirection direction;
  Uint128 amount;
  std::string counterparty;
  std::string tx_hash;
  std::int64_t timestamp;
};

inline WalletHistoryItem item(ItemParts parts, std::uint32_t decimals) {
  return {.network = parts.network, .coin = parts.coin, .direction = parts.direction,
          .amount = format_base_units(parts.amount, decimals), .counterparty = std::move(parts.counterparty),
          .tx_hash = std::move(parts.tx_hash), .timestamp = parts.timestamp};
}

}  // namespace korvallin::wallet::history
