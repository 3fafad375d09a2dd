#include "core/wallet/ton/chain_request.hpp"

#include "core/json/bounded_json.hpp"

namespace korvallin::wallet {

namespace asio = boost::asio;

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

asio::awaitable<WalletResult<nlohmann::json>> retried_json_request(const ChainHttp& http,
                                                                  const api::HttpRequest& request,
                                                                  std::string_view service,
                                                                  RateLimitTest rate_limited) {
  WalletError last(WalletError::Kind::kRpc);
  for (int attempt = 1; attempt <= kChainAttempts; ++attempt) {
    if (attempt > 1) co_await http.wait(std::chrono::milliseconds(500 * (attempt - 1)));
    auto reply = co_await http.client->send(request);
    if (!reply) {
      last = WalletError(WalletError::Kind::kRpc, reply.error().display());
      continue;
    }
    auto json = parse_bounded_json(reply->body);
    if (!json) {
      last = WalletError(WalletError::Kind::kRpc, json.error().display());
      continue;
    }
    if (rate_limited(*json)) {
      last = WalletError(WalletError::Kind::kRpc, std::string(service) + " rate limit: " + compact(*json));
      continue;
    }
    if (reply->status < 200 || reply->status > 299) {
      co_return rpc_failure(std::string(service) + " HTTP " + std::to_string(reply->status) + ": " + compact(*json));
    }
    co_return std::move(*json);
  }
  co_return std::unexpected(std::move(last));
}

}  // namespace korvallin::wallet
