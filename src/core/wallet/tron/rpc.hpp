// The TRON node client: JSON requests under the shared retry discipline with
// "TRON-PRO-API-KEY" when a key is configured, the balance reads, the node-built TRX transfer and
// the small steps around a node reply (its txID, the signature, hex messages). Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/api/http_transport.hpp"
#include "core/wallet/domain/keys.hpp"
#include "core/wallet/ton/big_numbers.hpp"
#include "core/wallet/ton/chain_config.hpp"
#include "error.hpp"

namespace korvallin::wallet {

inline constexpr std::string_view kTrc20UsdtContract = "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t";

template <class T>
using TronAwaited = boost::asio::awaitable<WalletResult<T>>;

bool tron_rate_limited(const nlohmann::json& reply);

// The URL is the base followed by `path` as given.
TronAwaited<nlohmann::json> tron_post(const TronRpcConfig& config, std::string_view path, const nlohmann::json& body);
TronAwaited<nlohmann::json> tron_get(const TronRpcConfig& config, std::string_view path);

// Sun. {} (an account the chain does not know) and an account without "balance" read 0; a node
// error, another shape or a "balance" that is no non-negative 64-bit integer fail with Rpc.
TronAwaited<std::uint64_t> tron_get_account_balance(const TronRpcConfig& config, std::string address);
// Fails with Rpc unless the node reports a plain success ("result": {"result": true}, no code, no
// message, no failed "ret") and "constant_result" starts with a base-16 word within 128 bits.
TronAwaited<Uint128> trc20_balance_of(const TronRpcConfig& config, std::string contract, TronAddress owner);
TronAwaited<std::pair<std::string, nlohmann::json>> tron_create_transaction(const TronRpcConfig& config,
                                                                          std::string from, std::string to,
                                                                          std::int64_t amount_sun);

WalletResult<std::pair<std::string, nlohmann::json>> tron_txid(nlohmann::json reply);
// Replaces any earlier signature; answers a copy of the signed object.
nlohmann::json attach_tron_signature(nlohmann::json& transaction, const std::string& signature);
WalletResult<std::string> signed_tron_tx_json(nlohmann::json transaction, const std::string& signature);
// The UTF-8 text that `text` holds in hex; `text` itself when it is not such hex.
std::string decode_hex_message(std::string_view text);
void tron_api_key_header(api::HttpRequest& request, const TronRpcConfig& config);
std::string tron_address_to_text(const TronAddress& address);

}  // namespace korvallin::wallet
