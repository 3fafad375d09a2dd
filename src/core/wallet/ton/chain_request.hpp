// The request discipline the TON HTTP API and the TRON node share: up to four attempts, pauses
// of 500, 1,000 and 1,500 ms before attempts 2 to 4, a retry on a failed send, on a body that is
// not JSON and on a rate-limit reply. Any other JSON reply ends the loop: a 2xx one is the answer,
// any other status fails with the reply, so a service's error object is never read as data.
// Any thread.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/api/http_transport.hpp"
#include "core/wallet/ton/chain_config.hpp"
#include "error.hpp"

namespace korvallin::wallet {

inline constexpr int kChainAttempts = 4;

using RateLimitTest = bool (*)(const nlohmann::json& reply);

// `service` names the failures: "{service} rate limit: {reply}", "{service} HTTP {status}: {reply}".
boost::asio::awaitable<WalletResult<nlohmann::json>> retried_json_request(const ChainHttp& http,
                                                                         const api::HttpRequest& request,
                                                                         std::string_view service,
                                                                         RateLimitTest rate_limited);

inline std::unexpected<WalletError> rpc_failure(std::string text) {
  return wallet_failure(WalletError::Kind::kRpc, std::move(text));
}

// Compact JSON text of a reply, for failure texts; malformed UTF-8 is replaced, never thrown.
std::string compact(const nlohmann::json& value);

// Lower-case ASCII copy, for the substring tests on reply texts.
std::string lower_ascii(std::string_view text);

}  // namespace korvallin::wallet
