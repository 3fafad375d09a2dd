#include "commands/wallet_send.hpp"

#include <cstdlib>

#include "commands/wallet_frame.hpp"
#include "core/api/path.hpp"
#include "core/encoding/white_space.hpp"
#include "core/wallet/domain/reply_records.hpp"
#include "core/wallet/ton/history_fields.hpp"
#include "core/wallet/transfer/direct_send.hpp"
#include "core/wallet/transfer/relay_transfer.hpp"
#include "dispatch/args.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using dispatch::params;
using dispatch::arg::opt_str;
using dispatch::arg::str;
using nlohmann::json;
using wallet::WalletCoin;
using wallet::WalletNetwork;
using Answer = asio::awaitable<Result<Json>>;

constexpr std::string_view kUsdtRelayDownText = "Сервис перевода USDT недоступен. Попробуйте позже.";
constexpr std::string_view kQuoteRelayDownText = "Сервис перевода USDT недоступен";
constexpr std::string_view kDefaultSupportContact = "@korvallin_support";

// KORVALLIN_SUPPORT_CONTACT, trimmed; the service's own contact when unset or blank.
std::string support_contact() {
  const char* raw = std::getenv("KORVALLIN_SUPPORT_CONTACT");
  const std::string_view text = raw == nullptr ? std::string_view() : encoding::trim_white_space(raw);
  return std::string(text.empty() ? kDefaultSupportContact : text);
}

std::string wallet_restriction_message(const std::optional<std::string>& message) {
  if (message) return *message;
  return "Операции вывода временно ограничены: кошелек был отмечен системой безопасности из-за повышенной "
         "активности. Ваши активы остаются вашими. Напишите в " +
         support_contact() + ", чтобы пройти проверку и восстановить доступ.";
}

// The wallet's device id; none when there is no wallet or it cannot be read.
asio::awaitable<std::optional<std::string>> device_id_if_any(WalletService& service, const std::string& account_id) {
  auto read = [&] { return wallet_device_dir_id(service, account_id); };
  auto id = co_await on_wallet_pool(service, read);
  if (!id || !*id || (*id)->empty()) co_return std::nullopt;
  co_return std::move(**id);
}

asio::awaitable<Result<json>> antifraud_check(api::ApiClient& client, const std::string& device_id) {
  const api::ApiRequest check = api::post("/wallet/antifraud/check", json{{"deviceId", device_id}});
  co_return co_await client.request(check);
}

// Tells the server's anti-fraud service of a completed transfer; its outcome changes nothing.
asio::awaitable<void> antifraud_transfer_report(api::ApiClient& client, WalletService& service,
                                                const std::string& account_id, json fields) {
  auto device_id = co_await device_id_if_any(service, account_id);
  if (!device_id) co_return;
  fields["deviceId"] = *device_id;
  const api::ApiRequest report = api::post("/wallet/antifraud/transfer", std::move(fields));
  (void)co_await client.request(report);
}

struct SendArgs {
  std::string network, coin, to_address, amount;
  std::optional<std::string> memo, context;
};

Answer send_command(api::ApiClient& client, WalletService& service, ChainRegistry& registry, SendArgs args) {
  auto network = parse_wallet_network(args.network);
  if (!network) co_return std::unexpected(AppError::wallet(network.error()));
  auto coin = parse_wallet_coin(args.coin);
  if (!coin) co_return std::unexpected(AppError::wallet(coin.error()));
  auto account_id = wallet_account_id(client);
  if (!account_id) co_return std::unexpected(account_id.error());
  const std::string context(wallet::transfer_context(args.context));

  if (auto device_id = co_await device_id_if_any(service, *account_id)) {
    auto verdict = co_await antifraud_check(client, *device_id);
    if (!verdict) co_return std::unexpected(verdict.error());
    const wallet::AntifraudStatus status = wallet::read_antifraud_status(*verdict);
    if (status.suspicious && status.status != "confirmed") {
      co_return std::unexpected(AppError::other(wallet_restriction_message(status.message)));
    }
  }

  auto scope = co_await chain_scope(client, service, registry);
  if (!scope) co_return std::unexpected(scope.error());
  const wallet::RelayRequest request{.network = *network,
                                     .coin = *coin,
                                     .context = context,
                                     .to_address = args.to_address,
                                     .amount = args.amount,
                                     .memo = args.memo};
  auto relayed = co_await wallet::relay_transfer(client, *scope->chains, *scope->wallet, request);
  if (!relayed) co_return std::unexpected(relayed.error());
  std::string hash;
  if (*relayed) {
    hash = std::move(**relayed);
  } else if (*coin == WalletCoin::kUsdt) {
    co_return std::unexpected(AppError::other(std::string(kUsdtRelayDownText)));
  } else {
    auto sent = co_await wallet::direct_send(*scope->chains, *scope->wallet, *network, *coin, args.to_address,
                                             args.amount, args.memo, wallet::direct_send_settings());
    if (!sent) co_return std::unexpected(AppError::wallet(sent.error()));
    hash = std::move(*sent);
  }
  json report = {{"network", args.network}, {"coin", args.coin}, {"amount", args.amount}, {"txHash", hash}};
  co_await antifraud_transfer_report(client, service, *account_id, std::move(report));
  co_return wallet::SendResult{hash}.to_json();
}

Answer quote_command(api::ApiClient& client, WalletNetwork network, std::string amount,
                     std::optional<std::string> context) {
  const std::string_view word = wallet::transfer_context(context);
  const std::string path = network == WalletNetwork::kTon
                               ? api::api_path("/wallet/relay/quote?network=ton&coin=usdt&context={}&amount={}", word, amount)
                               : api::api_path("/wallet/relay/quote?network=trc&coin=usdt&context={}&amount={}", word, amount);
  const api::ApiRequest quote = api::without_body(api::HttpMethod::get, path);
  auto reply = co_await client.request(quote);
  if (!reply) {
    const auto* api = reply.error().get<ApiFailure>();
    if (api != nullptr && api->code == "relay_unavailable") {
      co_return std::unexpected(AppError::other(std::string(kQuoteRelayDownText)));
    }
    co_return std::unexpected(reply.error());
  }
  const auto text_or = [&](const char* key, const std::string& fallback) {
    const json& value = wallet::history::member(*reply, key);
    return value.is_string() ? value.get<std::string>() : fallback;
  };
  const std::string fee = text_or("feeUsdt", "0");
  const std::string total = text_or("totalDebitUsdt", amount);
  if (network == WalletNetwork::kTon) {
    co_return wallet::TonRelayQuote{
        .fee_usdt = fee, .total_debit_usdt = total, .amount_usdt = amount, .gasless = false, .fee_mode = "sponsored"}
        .to_json();
  }
  co_return wallet::TrcRelayQuote{.gas_free_address = "",
                                  .fee_usdt = fee,
                                  .activation_fee_usdt = "0",
                                  .total_debit_usdt = total,
                                  .amount_usdt = amount}
      .to_json();
}

Answer antifraud_status_command(api::ApiClient& client, WalletService& service) {
  auto account_id = wallet_account_id(client);
  if (!account_id) co_return std::unexpected(account_id.error());
  auto read = [&] { return wallet_device_dir_id(service, *account_id); };
  auto device_id = co_await on_wallet_pool(service, read);
  if (!device_id) co_return std::unexpected(AppError::wallet(device_id.error()));
  auto verdict = co_await antifraud_check(client, device_id->value_or(""));
  if (!verdict) co_return std::unexpected(verdict.error());
  co_return wallet::read_antifraud_status(*verdict).to_json();
}

}  // namespace

void register_wallet_send(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service,
                          std::shared_ptr<ChainRegistry> registry) {
  d.task("wallet_send",
         params(str("network"), str("coin"), str("toAddress"), opt_str("memo"), str("amount"), opt_str("context")),
         [&client, &service, registry](std::string network, std::string coin, std::string to_address,
                                       std::optional<std::string> memo, std::string amount,
                                       std::optional<std::string> context) {
           return send_command(client, service, *registry,
                               {std::move(network), std::move(coin), std::move(to_address), std::move(amount),
                                std::move(memo), std::move(context)});
         });
  d.task("wallet_trc_usdt_send_quote", params(str("amount"), opt_str("context")),
         [&client](std::string amount, std::optional<std::string> context) {
           return quote_command(client, WalletNetwork::kTrc, std::move(amount), std::move(context));
         });
  d.task("wallet_ton_usdt_send_quote", params(str("amount"), opt_str("context")),
         [&client](std::string amount, std::optional<std::string> context) {
           return quote_command(client, WalletNetwork::kTon, std::move(amount), std::move(context));
         });
  d.task("wallet_antifraud_status", params(),
         [&client, &service] { return antifraud_status_command(client, service); });
}

}  // namespace korvallin::commands
