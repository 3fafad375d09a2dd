#include "commands/wallet_custodial.hpp"

#include "core/api/path.hpp"
#include "core/wallet/domain/reply_records.hpp"
#include "dispatch/args.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using dispatch::params;
using dispatch::arg::boolean;
using dispatch::arg::opt_str;
using dispatch::arg::str;
using nlohmann::json;
using Answer = asio::awaitable<Result<Json>>;

// The reply through `read`; an unreadable one fails as `unreadable` makes it.
template <class Read>
Answer answer_read(api::ApiClient& client, api::ApiRequest request, Read read, AppError (*unreadable)(std::string)) {
  auto reply = co_await client.request(request);
  if (!reply) co_return std::unexpected(reply.error());
  auto record = read(*reply);
  if (!record) co_return std::unexpected(unreadable(std::move(record.error())));
  co_return record->to_json();
}

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

void register_wallet_custodial(dispatch::Dispatcher& d, api::ApiClient& client) {
  d.task("wallet_custodial_status", params(), [&client] {
    return answer_read(client, api::get("/wallet/custodial"), wallet::read_custodial_wallet_status, AppError::other);
  });
  d.task("wallet_custodial_deposit_intent", params(str("asset"), str("network"), str("amount"), str("amountUsd")),
         [&client](const std::string& asset, const std::string& network, const std::string& amount,
                   const std::string& amount_usd) {
           const json body = {{"asset", asset}, {"network", network}, {"amount", amount}, {"amountUsd", amount_usd}};
           return answer_read(client, api::post("/wallet/custodial/deposit-intents", body),
                              wallet::read_custodial_deposit_intent, AppError::other);
         });
  // Every address key is sent, an absent one as null.
  d.task("wallet_put_availability",
         params(boolean("hasWallet"), opt_str("tonAddress"), opt_str("usdtTonAddress"), opt_str("usdtTrcAddress")),
         [&client](bool has_wallet, const std::optional<std::string>& ton, const std::optional<std::string>& usdt_ton,
                   const std::optional<std::string>& usdt_trc) {
           const json body = {{"hasWallet", has_wallet},
                              {"tonAddress", text_or_null(ton)},
                              {"usdtTonAddress", text_or_null(usdt_ton)},
                              {"usdtTrcAddress", text_or_null(usdt_trc)}};
           return answer_read(client, api::with_body(api::HttpMethod::put, "/wallet/availability", body),
                              wallet::read_wallet_public_availability, AppError::serialization);
         });
  d.task("wallet_get_peer_availability", params(str("userId")), [&client](const std::string& user_id) {
    return answer_read(client, api::get(api::api_path("/users/{}/wallet-availability", user_id)),
                       wallet::read_wallet_public_availability, AppError::serialization);
  });
}

}  // namespace korvallin::commands
