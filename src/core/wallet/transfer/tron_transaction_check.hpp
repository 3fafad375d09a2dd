// The check a transaction built by the TRON node passes before the wallet signs it: its txID
// must be the SHA-256 of its `raw_data_hex`, and those bytes must hold exactly the one transfer
// the wallet asked for. Only then is signing the txID signing what the user meant. Pure.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/wallet/domain/amount.hpp"
#include "core/wallet/domain/keys.hpp"
#include "error.hpp"

namespace korvallin::wallet {

inline constexpr std::uint64_t kTrc20FeeLimitSun = 100'000'000;

// A TRX transfer, or with `token` a TRC-20 `transfer(address,uint256)` on that contract.
struct ExpectedTronTransfer {
  TronAddress owner{};
  TronAddress to{};
  Uint128 amount = 0;
  std::optional<TronAddress> token;
};

// Rpc "node returned a transaction that does not match the request" on any difference.
WalletResult<void> check_node_transaction(const nlohmann::json& transaction, std::string_view txid,
                                          const ExpectedTronTransfer& expected);

}  // namespace korvallin::wallet
