#include "core/wallet/transfer/relay_transfer.hpp"

#include <algorithm>
#include <type_traits>

#include "core/api/path.hpp"
#include "core/encoding/base64.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history_fields.hpp"
#include "core/wallet/transfer/recipes.hpp"

namespace korvallin::wallet {
namespace {

using nlohmann::json;
using Outcome = Result<std::optional<std::string>>;
using SignedPayload = Result<std::string>;

// The relay names the native coin of TON "ton" and of TRON "native".
std::string_view relay_coin(WalletNetwork network, WalletCoin coin) {
  if (coin == WalletCoin::kUsdt) return "usdt";
  return network == WalletNetwork::kTon ? "ton" : "native";
}

Result<std::string> own_address(const AccountWallet& wallet, WalletNetwork network) {
  auto addresses = wallet.unlocked_addresses();
  if (!addresses) return std::unexpected(AppError::wallet(addresses.error()));
  if (network == WalletNetwork::kTrc) return std::move(addresses->second);
  if (!addresses->first) return std::unexpected(AppError::wallet(addresses->first.error()));
  return std::move(*addresses->first);
}

template <class T>
SignedPayload payload_of(WalletResult<T> signed_transfer) {
  if (!signed_transfer) return std::unexpected(AppError::wallet(signed_transfer.error()));
  if constexpr (std::is_same_v<T, ton::SignedTransfer>) return encoding::base64_encode(signed_transfer->boc);
  else return compact(signed_transfer->transaction);
}

boost::asio::awaitable<SignedPayload> signed_payload(const ChainConfigs& chains, const AccountWallet& wallet,
                                                     const RelayRequest& r) {
  if (r.network == WalletNetwork::kTon && r.coin == WalletCoin::kNative) {
    co_return payload_of(co_await make_ton_transfer(chains, wallet, r.to_address, r.amount, r.memo));
  }
  if (r.network == WalletNetwork::kTon) {
    co_return payload_of(co_await make_jetton_transfer(chains, wallet, r.to_address, r.amount, r.memo));
  }
  if (r.coin == WalletCoin::kNative) co_return payload_of(co_await make_trx_transfer(chains, wallet, r.to_address, r.amount));
  co_return payload_of(co_await make_trc20_transfer(chains, wallet, r.to_address, r.amount));
}

// None when the relay declines the prepare; the failure when it refuses otherwise.
std::optional<AppError> prepare_refusal(const AppError& error, std::string_view context) {
  const auto* api = error.get<ApiFailure>();
  if (api == nullptr) return error;
  if (api->code == "relay_unavailable") return std::nullopt;
  if (api->code == "treasury_insufficient") return AppError::other(std::string(kRelayTreasuryText));
  if (api->status >= 500 && context != "chat") return std::nullopt;
  return error;
}

// What the answer to a submit says of the signed transfer.
enum class Submitted { held, unknown, refused };

// A failure that says nothing of whether the server acted: the request may have arrived and the
// answer got lost on the way back (the connection, a gateway that gave up, a reply not readable).
bool outcome_unknown(const AppError& error) {
  if (error.get<NetworkError>() != nullptr || error.get<SerializationError>() != nullptr) return true;
  const auto* api = error.get<ApiFailure>();
  return api != nullptr && api->status >= 500;
}

// A refusal that looked only at the request, never at the transfer: the sign-in, a request the
// server gave up waiting for, a rate limit.
bool refused_unread(const ApiFailure& api) { return api.status == 401 || api.status == 408 || api.status == 429; }

// After a first submit of unknown outcome, only a refusal that read the transfer says the relay
// holds nothing; any other failure leaves it unknown.
Submitted submit_outcome(const Result<json>& answer, bool resend) {
  if (answer) return Submitted::held;
  const auto* api = answer.error().get<ApiFailure>();
  // A resend of a transfer whose first answer was lost: the server has it already.
  if (api != nullptr && api->status == 409 && api->code == "already_submitted") return Submitted::held;
  if (outcome_unknown(answer.error())) return Submitted::unknown;
  if (!resend) return Submitted::refused;
  const bool read = api != nullptr && api->status >= 400 && api->status <= 499 && !refused_unread(*api);
  return read ? Submitted::refused : Submitted::unknown;
}

// One relay request, given no more time than `left`.
boost::asio::awaitable<Result<json>> within(api::ApiClient& client, api::ApiRequest request, std::chrono::milliseconds left) {
  request.time_limit = left;
  co_return co_await client.request(request);
}

bool relay_id_unknown(const AppError& error) {
  const auto* api = error.get<ApiFailure>();
  return api != nullptr && api->status == 404;
}

// The relay's own word in a status reply: the hash once broadcast, its failure, or nothing yet.
std::optional<Outcome> relay_word(const json& status) {
  const json& hash = history::member(status, "txHash");
  if (hash.is_string() && !hash.get_ref<const std::string&>().empty()) return Outcome(hash.get<std::string>());
  const json& word = history::member(status, "status");
  if (!word.is_string() || word.get_ref<const std::string&>() != "failed") return std::nullopt;
  const json& message = history::member(status, "errorMessage");
  return Outcome(std::unexpected(AppError::other(message.is_string() ? message.get<std::string>() : "relay failed")));
}

}  // namespace

boost::asio::awaitable<Outcome> relay_transfer(api::ApiClient& client, const ChainConfigs& chains,
                                               const AccountWallet& wallet, RelayRequest request,
                                               RelayTiming timing) {
  auto from = own_address(wallet, request.network);
  if (!from) co_return std::unexpected(from.error());

  // The deadline bounds the whole send: each request may take only what is left of it.
  const auto deadline = timing.now() + kRelayDeadline;
  const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - timing.now()); };

  json body = {{"network", to_text(request.network)},
               {"coin", relay_coin(request.network, request.coin)},
               {"context", request.context},
               {"toAddress", request.to_address},
               {"amount", request.amount},
               {"memo", request.memo ? json(*request.memo) : json(nullptr)}};
  body[request.network == WalletNetwork::kTon ? "fromTonAddress" : "fromTronAddress"] = *from;
  const api::ApiRequest prepare = api::post("/wallet/relay/prepare", std::move(body));
  auto prepared = co_await within(client, prepare, left());
  if (!prepared) {
    if (auto refusal = prepare_refusal(prepared.error(), request.context)) co_return std::unexpected(std::move(*refusal));
    co_return std::nullopt;
  }
  const json& id = history::member(*prepared, "relayId");
  if (!id.is_string()) co_return std::unexpected(AppError::other("relay: missing relayId"));
  const std::string relay_id = id.get<std::string>();

  // Held from the seqno read until the server is known to hold the signed transfer, so a second
  // send never signs the same seqno while this one may still go out.
  std::optional<async::AsyncLock::Guard> guard = co_await wallet.send_lock().lock();
  const auto out_of_time = [] { return std::unexpected(AppError::other(std::string(kRelayOutOfTimeText))); };
  if (left().count() <= 0) co_return out_of_time();
  auto payload = co_await signed_payload(chains, wallet, request);
  if (!payload) co_return std::unexpected(payload.error());
  if (left().count() <= 0) co_return out_of_time();
  const api::ApiRequest submit =
      api::post(api::api_path("/wallet/relay/{}/submit", relay_id), json{{"signedPayload", *payload}});
  auto submitted = co_await within(client, submit, left());
  Submitted state = submit_outcome(submitted, false);
  if (state == Submitted::refused) co_return std::unexpected(submitted.error());
  if (state == Submitted::held) guard.reset();

  // From here the signed transfer may be on its way: only the relay's own word ends it, as failed
  // or as holding nothing. A lost answer or a failed poll is polled again; an unknown submit is
  // sent again, at growing pauses, while the relay answers polls. A resend cannot pay twice, since
  // the chain takes one signed transfer only once.
  auto resend_pause = kRelayResendPause;
  auto resend_at = timing.now() + resend_pause;
  const api::ApiRequest poll = api::without_body(api::HttpMethod::get, api::api_path("/wallet/relay/{}/status", relay_id));
  while (left().count() > 0) {
    auto status = co_await within(client, poll, left());
    if (!status) {
      // The relay knows no such transfer, so the unknown submit never reached it.
      if (state == Submitted::unknown && relay_id_unknown(status.error())) co_return std::unexpected(status.error());
      if (!outcome_unknown(status.error())) break;
    } else if (auto word = relay_word(*status)) {
      co_return std::move(*word);
    } else if (state == Submitted::unknown && timing.now() >= resend_at && left().count() > 0) {
      auto resent = co_await within(client, submit, left());
      state = submit_outcome(resent, true);
      if (state == Submitted::refused) co_return std::unexpected(resent.error());
      if (state == Submitted::held) guard.reset();
      resend_pause = std::min(resend_pause * 2, kRelayResendPauseCap);
      resend_at = timing.now() + resend_pause;
    }
    const auto pause = std::min(kRelayPollPause, left());
    if (pause.count() > 0) co_await timing.wait(pause);
  }
  co_return std::unexpected(AppError::other(std::string(kRelayStillProcessingText)));
}

}  // namespace korvallin::wallet
