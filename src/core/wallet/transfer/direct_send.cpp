#include "core/wallet/transfer/direct_send.hpp"

#include <cstdlib>

#include "core/encoding/hex.hpp"
#include "core/encoding/white_space.hpp"
#include "core/json/bounded_json.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history_fields.hpp"
#include "core/wallet/transfer/recipes.hpp"
#include "core/wallet/tron/rpc.hpp"

namespace korvallin::wallet {
namespace {

using nlohmann::json;

Awaited<std::string> send_ton(const ChainConfigs& chains, const AccountWallet& wallet, std::string destination,
                              std::string amount, std::optional<std::string> memo, DirectSendSettings settings) {
  // From the seqno read until the chain took the message, so no other send reuses the seqno.
  const auto guard = co_await wallet.send_lock().lock();
  auto plan = co_await plan_ton_transfer(chains, wallet, std::move(destination), std::move(amount));
  if (!plan) co_return std::unexpected(plan.error());
  auto balance = co_await get_address_balance(chains.ton, plan->wallet.address);
  if (!balance) co_return std::unexpected(balance.error());
  const Uint128 needed = plan->amount + settings.ton_fee_reserve;
  if (needed < plan->amount || *balance < needed) co_return wallet_failure(WalletError::Kind::kInsufficientBalance);
  auto transfer = sign_ton_transfer(wallet, *plan, memo);
  if (!transfer) co_return std::unexpected(transfer.error());
  auto sent = co_await send_boc(chains.ton, std::move(transfer->boc));
  if (!sent) co_return std::unexpected(sent.error());
  co_return encoding::hex_encode(transfer->message_hash);
}

Awaited<std::string> send_trx(const ChainConfigs& chains, const AccountWallet& wallet, std::string destination,
                              std::string amount) {
  const auto guard = co_await wallet.send_lock().lock();
  auto plan = plan_trx_transfer(wallet, destination, amount);
  if (!plan) co_return std::unexpected(plan.error());
  auto balance = co_await tron_get_account_balance(chains.tron, tron_address_to_text(plan->owner));
  if (!balance) co_return std::unexpected(balance.error());
  if (Uint128{*balance} < plan->amount) co_return wallet_failure(WalletError::Kind::kInsufficientBalance);
  auto transfer = co_await sign_trx_transfer(chains, wallet, *plan);
  if (!transfer) co_return std::unexpected(transfer.error());
  auto sent = co_await broadcast_tron_transaction(chains.tron, transfer->transaction);
  if (!sent) co_return std::unexpected(sent.error());
  co_return std::move(transfer->txid);
}

}  // namespace

DirectSendSettings direct_send_settings() {
  DirectSendSettings settings;
  const char* raw = std::getenv("KORVALLIN_TON_FEE_RESERVE");
  const std::string_view text = raw == nullptr ? std::string_view() : encoding::trim_white_space(raw);
  if (text.empty()) return settings;
  if (text.find_first_not_of("0.,") == std::string_view::npos) {
    settings.ton_fee_reserve = 0;
  } else if (auto reserve = parse_amount(text, kTonDecimals)) {
    settings.ton_fee_reserve = *reserve;
  }
  return settings;
}

Awaited<std::string> direct_send(const ChainConfigs& chains, const AccountWallet& wallet, WalletNetwork network,
                                 WalletCoin coin, std::string destination, std::string amount,
                                 std::optional<std::string> memo, DirectSendSettings settings) {
  WalletResult<std::string> hash = internal_failure("direct send is for native coins");
  if (coin == WalletCoin::kNative && network == WalletNetwork::kTon) {
    hash = co_await send_ton(chains, wallet, destination, amount, std::move(memo), settings);
  } else if (coin == WalletCoin::kNative) {
    hash = co_await send_trx(chains, wallet, destination, amount);
  }
  const std::string what = "network=" + std::string(debug_name(network)) + " coin=" + std::string(debug_name(coin)) +
                           " amount=" + amount;
  if (hash) wallet.log(LogLevel::kInfo, "send ok: " + what + " tx=" + *hash);
  else wallet.log(LogLevel::kWarn, "send failed: " + what + ": " + hash.error().display());
  co_return hash;
}

Awaited<void> broadcast_tron_transaction(const TronRpcConfig& config, const json& transaction) {
  api::HttpRequest request;
  request.method = api::HttpMethod::post;
  request.url = config.base + "/wallet/broadcasttransaction";
  request.platform_header = false;
  request.json_body = compact(transaction);
  tron_api_key_header(request, config);
  auto reply = co_await config.http.client->send(request);
  if (!reply) co_return rpc_failure(reply.error().display());
  auto body = parse_bounded_json(reply->body);
  if (!body) co_return rpc_failure(body.error().display());
  const json& result = history::member(*body, "result");
  if (result.is_boolean() && result.get<bool>()) co_return WalletResult<void>();
  const json& message = history::member(*body, "message");
  co_return rpc_failure(message.is_string() ? decode_hex_message(message.get<std::string>()) : "broadcast failed");
}

}  // namespace korvallin::wallet
