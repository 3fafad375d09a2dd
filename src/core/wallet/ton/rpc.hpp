// The TON HTTP API client: v2 (envelope replies) and v3 (get-methods and indexed reads), every
// request through the shared retry discipline with "X-API-Key" when a key is configured.
// Failures are Rpc with a text. Any thread; no state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/wallet/ton/big_numbers.hpp"
#include "core/wallet/ton/chain_config.hpp"
#include "error.hpp"

namespace korvallin::wallet {

template <class T>
using Awaited = boost::asio::awaitable<WalletResult<T>>;

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

bool toncenter_rate_limited(const nlohmann::json& reply);

// GET `url` with the query pairs form-encoded in order, or POST with `body` when it is given.
Awaited<nlohmann::json> toncenter_request(const TonRpcConfig& config, std::string url, const QueryPairs& query,
                                          const std::optional<nlohmann::json>& body = std::nullopt);
// GET on the v3 base: "/transactions", "/jetton/wallets", "/jetton/transfers".
Awaited<nlohmann::json> toncenter_v3_get(const TonRpcConfig& config, std::string_view path, const QueryPairs& query);

Awaited<Uint128> get_address_balance(const TonRpcConfig& config, std::string address);
Awaited<bool> get_address_information(const TonRpcConfig& config, std::string address);
Awaited<std::vector<nlohmann::json>> run_get_method(const TonRpcConfig& config, std::string address,
                                                    std::string method, nlohmann::json stack);
Awaited<std::uint32_t> get_seqno(const TonRpcConfig& config, std::string address);
// The jetton wallet's balance; 0 when the chain runs the get-method to a non-zero exit code
// (no such contract on chain). A failed request or a malformed reply is an error.
Awaited<Uint128> get_jetton_wallet_data(const TonRpcConfig& config, std::string address);
Awaited<void> send_boc(const TonRpcConfig& config, std::vector<std::uint8_t> boc);

// A non-negative JSON integer, or text: decimal, or hexadecimal after "0x"/"0X"; none otherwise.
std::optional<Uint128> parse_stack_number(const nlohmann::json& value);
WalletResult<Uint128> stack_number(const nlohmann::json& entry);

}  // namespace korvallin::wallet
