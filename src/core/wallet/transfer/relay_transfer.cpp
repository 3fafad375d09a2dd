#include "core/wallet/transfer/relay_transfer.hpp"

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

Submitted submit_outcome(const Result<json>& answer) {
  if (answer) return Submitted::held;
  const auto* api = answer.error().get<ApiFailure>();
  // A resend of a transfer whose first answer was lost: the server has it already.
  if (api != nullptr && api->status == 409 && api->code == "already_submitted") return Submitted::held;
  return outcome_unknown(answer.error()) ? Submitted::unknown : Submitted::refused;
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

  json body = {{"network", to_text(request.network)},
               {"coin", relay_coin(request.network, request.coin)},
               {"context", request.context},
               {"toAddress", request.to_address},
               {"amount", request.amount},
               {"memo", request.memo ? json(*request.memo) : json(nullptr)}};
  body[request.network == WalletNetwork::kTon ? "fromTonAddress" : "fromTronAddress"] = *from;
  const api::ApiRequest prepare = api::post("/wallet/relay/prepare", std::move(body));
  auto prepared = co_await client.request(prepare);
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
  auto payload = co_await signed_payload(chains, wallet, request);
  if (!payload) co_return std::unexpected(payload.error());
  const api::ApiRequest submit =
      api::post(api::api_path("/wallet/relay/{}/submit", relay_id), json{{"signedPayload", *payload}});
  auto submitted = co_await client.request(submit);
  Submitted state = submit_outcome(submitted);
  if (state == Submitted::refused) co_return std::unexpected(submitted.error());
  if (state == Submitted::held) guard.reset();

  // From here the signed transfer may be on its way: only the relay's own word ends it as failed.
  // A lost answer or a failed poll is polled again; an unknown submit is sent again once the relay
  // answers, which cannot pay twice, since the chain takes one signed transfer only once.
  const auto deadline = timing.now() + kRelayDeadline;
  const api::ApiRequest poll = api::without_body(api::HttpMethod::get, api::api_path("/wallet/relay/{}/status", relay_id));
  while (timing.now() < deadline) {
    auto status = co_await client.request(poll);
    if (!status && !outcome_unknown(status.error())) break;
    if (status) {
      if (auto word = relay_word(*status)) co_return std::move(*word);
    }
    if (status && state == Submitted::unknown) {
      state = submit_outcome(co_await client.request(submit));
      if (state != Submitted::unknown) guard.reset();
    }
    co_await timing.wait(kRelayPollPause);
  }
  co_return std::unexpected(AppError::other(std::string(kRelayStillProcessingText)));
}

}  // namespace korvallin::wallet
