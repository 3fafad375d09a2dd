#include "commands/wallet_reads.hpp"

#include <algorithm>

#include "commands/wallet_chain_scope.hpp"
#include "commands/wallet_frame.hpp"
#include "core/encoding/hex.hpp"
#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/domain/amount.hpp"
#include "core/wallet/ton/balances.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history.hpp"
#include "core/wallet/tron/history.hpp"
#include "core/wallet/tron/rpc.hpp"
#include "dispatch/args.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using dispatch::params;
using nlohmann::json;
using wallet::AccountWallet;
using wallet::ChainConfigs;
using wallet::LogLevel;
using wallet::Uint128;
using Answer = asio::awaitable<Result<Json>>;

constexpr std::size_t kHistoryLimit = 20;

// What one balance shows: the part that was read, and the first failure when any part was not.
struct PartialAmount {
  Uint128 amount = 0;
  bool any_read = false;
  std::optional<WalletError> failure;

  void add(const WalletResult<Uint128>& read) {
    if (read) {
      amount = wallet::saturating_add(amount, *read);
      any_read = true;
    } else if (!failure) {
      failure = read.error();
    }
  }

  void add(const PartialAmount& other) {
    amount = wallet::saturating_add(amount, other.amount);
    any_read = any_read || other.any_read;
    if (!failure) failure = other.failure;
  }

  // Null when nothing of it could be read: a failed read is never drawn as a zero.
  std::optional<std::string> shown(int decimals) const {
    if (failure && !any_read) return std::nullopt;
    return wallet::format_base_units(amount, decimals);
  }
};

PartialAmount whole(const WalletResult<Uint128>& read) {
  PartialAmount out;
  out.add(read);
  return out;
}

// One read's outcome beside its failure line and label.
struct BalanceRead {
  const PartialAmount& value;
  const char* warn_prefix;
  const char* label;
};

std::string balance_warning(const std::vector<std::string>& labels, const AccountWallet& wallet) {
  if (labels.size() >= 4) {
    wallet.log(LogLevel::kError, "balance: all wallet asset fetches failed; showing zeroed snapshot");
    return "Не удалось получить активы: проблема с сетью. Потяните для обновления позже.";
  }
  std::string joined;
  for (const auto& label : labels) joined += (joined.empty() ? "" : ", ") + label;
  return "Часть активов временно недоступна (" + joined + "). Показаны остальные значения.";
}

// Both TON wallets' coins. A wallet whose read fails leaves its share out and names TON as not
// read, so a lower total is never shown as if it were right; the other wallet's share stays.
asio::awaitable<PartialAmount> ton_native(const ChainConfigs& chains, const AccountWallet& wallet) {
  auto accounts = wallet.unlocked_ton_accounts();
  if (!accounts) co_return whole(std::unexpected(accounts.error()));
  PartialAmount total;
  total.add(co_await wallet::ton_native_balance(chains, wallet, accounts->first));
  total.add(co_await wallet::ton_native_balance(chains, wallet, accounts->second));
  co_return total;
}

Answer balance_command(api::ApiClient& client, WalletService& service, ChainRegistry& registry) {
  auto scope = co_await chain_scope(client, service, registry);
  if (!scope) co_return std::unexpected(scope.error());
  const AccountWallet& wallet = *scope->wallet;
  const ChainConfigs& chains = *scope->chains;

  const PartialAmount native = co_await ton_native(chains, wallet);
  WalletResult<Uint128> trx = std::unexpected(WalletError(WalletError::Kind::kLocked));
  if (auto tron = wallet.unlocked_tron_address(); !tron) {
    trx = std::unexpected(tron.error());
  } else {
    auto sun = co_await wallet::tron_get_account_balance(chains.tron, wallet::tron_address_to_text(*tron));
    if (sun) trx = *sun;
    else trx = std::unexpected(sun.error());
  }
  auto v5 = wallet.unlocked_v5_account();
  if (!v5) co_return std::unexpected(AppError::wallet(v5.error()));
  const PartialAmount receive = whole(co_await wallet::ton_usdt_balance_with_fallback(chains, wallet, *v5));
  WalletResult<Uint128> legacy = std::unexpected(WalletError(WalletError::Kind::kLocked));
  if (auto accounts = wallet.unlocked_ton_accounts(); !accounts) {
    legacy = std::unexpected(accounts.error());
  } else {
    legacy = co_await wallet::ton_usdt_balance_with_fallback(chains, wallet, accounts->first);
  }
  WalletResult<Uint128> trc = std::unexpected(WalletError(WalletError::Kind::kLocked));
  if (auto tron = wallet.unlocked_tron_address(); !tron) {
    trc = std::unexpected(tron.error());
  } else {
    trc = co_await wallet::trc20_balance_of(chains.tron, std::string(wallet::kTrc20UsdtContract), *tron);
  }
  const PartialAmount trx_read = whole(trx);
  const PartialAmount legacy_read = whole(legacy);
  const PartialAmount trc_read = whole(trc);

  const BalanceRead reads[] = {
      {native, "balance: TON native fetch failed: ", "TON"},
      {trx_read, "balance: TRON native fetch failed: ", "TRX"},
      {receive, "balance: TON USDT (receive) failed: ", "USDT TON"},
      {legacy_read, "balance: TON USDT (legacy) failed: ", "USDT TON"},
      {trc_read, "balance: TRON USDT fetch failed: ", "USDT TRC"},
  };
  std::vector<std::string> labels;
  for (const BalanceRead& read : reads) {
    if (!read.value.failure) continue;
    wallet.log(LogLevel::kWarn, read.warn_prefix + read.value.failure->display());
    if (std::ranges::find(labels, read.label) == labels.end()) labels.emplace_back(read.label);
  }
  PartialAmount ton_usdt = receive;
  ton_usdt.add(legacy_read);
  PartialAmount usdt_total = ton_usdt;
  usdt_total.add(trc_read);
  wallet::WalletBalanceSnapshot snapshot{
      .total = usdt_total.shown(wallet::kUsdtDecimals),
      .ton_native = native.shown(wallet::kTonDecimals),
      .trx_native = trx_read.shown(wallet::kTrxDecimals),
      .ton = ton_usdt.shown(wallet::kUsdtDecimals),
      .ton_usdt_receive = receive.shown(wallet::kUsdtDecimals),
      .ton_usdt_legacy = legacy_read.shown(wallet::kUsdtDecimals),
      .trc = trc_read.shown(wallet::kUsdtDecimals),
      .warning = std::nullopt,
  };
  if (!labels.empty()) snapshot.warning = balance_warning(labels, wallet);
  co_return snapshot.to_json();
}

using Items = std::vector<wallet::WalletHistoryItem>;

// The items of `array_key` in a reply, or "{malformed} malformed response {reply}".
template <class Parse>
WalletResult<Items> history_array(WalletResult<json> reply, const char* array_key, std::string_view malformed,
                                  Parse parse) {
  if (!reply) return std::unexpected(reply.error());
  const json& array = reply->is_object() && reply->contains(array_key) ? reply->at(array_key) : json();
  if (!array.is_array()) return wallet::rpc_failure(std::string(malformed) + " malformed response " + wallet::compact(*reply));
  return parse(array);
}

Answer history_command(api::ApiClient& client, WalletService& service, ChainRegistry& registry) {
  auto scope = co_await chain_scope(client, service, registry);
  if (!scope) co_return std::unexpected(scope.error());
  const AccountWallet& wallet = *scope->wallet;
  const ChainConfigs& chains = *scope->chains;

  auto accounts = wallet.unlocked_ton_accounts();
  if (!accounts) co_return std::unexpected(AppError::wallet(accounts.error()));
  const auto& [v4, v5] = *accounts;
  const std::string a5 = wallet::format_friendly_address(v5, true, false);
  const std::string a4 = wallet::format_friendly_address(v4, true, false);
  auto tron = wallet.unlocked_tron_address();
  if (!tron) co_return std::unexpected(AppError::wallet(tron.error()));
  const std::string tron_text = wallet::tron_address_to_text(*tron);
  const std::string tron_hex = encoding::hex_encode(*tron);

  struct Source {
    const char* label;
    WalletResult<Items> items;
  };
  std::vector<Source> sources;
  const wallet::QueryPairs ton_query{{"account", a5}, {"limit", "20"}, {"sort", "desc"}};
  auto ton = co_await wallet::toncenter_v3_get(chains.ton, "/transactions", ton_query);
  sources.push_back({"TON", history_array(std::move(ton), "transactions", "transactions:", [](const json& array) {
                       return wallet::parse_ton_transactions(array, wallet::kTonDecimals);
                     })});
  auto usdt_v5 = co_await wallet::ton_usdt_history(chains, a5, v5);
  sources.push_back({"TON USDT", std::move(usdt_v5)});
  auto usdt_v4 = co_await wallet::ton_usdt_history(chains, a4, v4);
  sources.push_back({"TON USDT (v4)", std::move(usdt_v4)});
  const std::string trx_path = "/v1/accounts/" + tron_text + "/transactions?limit=20&only_confirmed=true";
  auto trx = co_await wallet::tron_get(chains.tron, trx_path);
  sources.push_back({"TRC", history_array(std::move(trx), "data", "transactions:", [&](const json& array) {
                       return wallet::parse_trx_transactions(array, tron_hex, wallet::kTrxDecimals);
                     })});
  const std::string trc20_path = "/v1/accounts/" + tron_text + "/transactions/trc20?limit=20&contract_address=" +
                                 std::string(wallet::kTrc20UsdtContract) + "&only_confirmed=true";
  auto trc20 = co_await wallet::tron_get(chains.tron, trc20_path);
  sources.push_back({"TRC USDT", history_array(std::move(trc20), "data", "trc20 transfers:", [&](const json& array) {
                       return wallet::parse_trc20_transfers(array, tron_text, wallet::kUsdtDecimals);
                     })});

  wallet::WalletHistory history;
  std::string failed;
  for (Source& source : sources) {
    if (source.items) {
      std::ranges::move(*source.items, std::back_inserter(history.items));
      continue;
    }
    wallet.log(LogLevel::kWarn,
               std::string("history: ") + source.label + " fetch failed: " + source.items.error().display());
    failed += (failed.empty() ? "" : ", ") + std::string(source.label);
  }
  std::ranges::stable_sort(history.items, std::ranges::greater(), &wallet::WalletHistoryItem::timestamp);
  if (history.items.size() > kHistoryLimit) history.items.resize(kHistoryLimit);
  if (!failed.empty()) history.warning = "Не удалось загрузить часть истории (" + failed + ")";
  co_return history.to_json();
}

}  // namespace

void register_wallet_reads(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service,
                           std::shared_ptr<ChainRegistry> registry) {
  d.task("wallet_get_balance", params(),
         [&client, &service, registry] { return balance_command(client, service, *registry); });
  d.task("wallet_get_history", params(),
         [&client, &service, registry] { return history_command(client, service, *registry); });
}

}  // namespace korvallin::commands
