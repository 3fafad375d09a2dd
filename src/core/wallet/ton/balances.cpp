#include "core/wallet/ton/balances.hpp"

#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/ton/api.hpp"
#include "core/wallet/ton/contracts.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history.hpp"
#include "core/wallet/ton/history_fields.hpp"

namespace korvallin::wallet {
namespace {

using nlohmann::json;
using ton::TonAddress;

constexpr std::string_view kMasterCore = kTonUsdtMaster.substr(2, 42);

std::string owner_text(const TonAddress& owner) { return format_friendly_address(owner, true, false); }

void warn(const AccountWallet& wallet, std::string_view what, const WalletError& error) {
  wallet.log(LogLevel::kWarn, std::string(what) + error.display());
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

std::optional<JettonWalletLookup> usdt_entry(const JettonsResponse& jettons) {
  for (const JettonBalanceEntry& entry : jettons.balances) {
    if (!entry.jetton_address || !names_usdt_master(*entry.jetton_address)) continue;
    if (!entry.wallet_address || entry.wallet_address->empty()) continue;
    return JettonWalletLookup{.balance = parse_uint128(entry.balance).value_or(0), .address = entry.wallet_address};
  }
  return std::nullopt;
}

Awaited<JettonWalletLookup> v3_jetton_wallet(const TonRpcConfig& config, const std::string& owner) {
  const QueryPairs query{{"owner_address", owner}, {"jetton_address", std::string(kTonUsdtMaster)}};
  auto reply = co_await toncenter_v3_get(config, "/jetton/wallets", query);
  if (!reply) co_return std::unexpected(reply.error());
  const json& wallets = history::member(*reply, "jetton_wallets");
  if (!wallets.is_array()) co_return rpc_failure("jetton/wallets: malformed response " + compact(*reply));
  if (wallets.empty()) co_return JettonWalletLookup{};
  const json& first = wallets.front();
  const json& address = history::member(first, "address");
  if (!address.is_string()) co_return rpc_failure("jetton/wallets: missing address");
  const auto balance = parse_stack_number(history::member(first, "balance"));
  if (!balance) co_return rpc_failure("jetton/wallets: bad balance " + compact(first));
  co_return JettonWalletLookup{.balance = *balance, .address = address.get<std::string>()};
}

// The state from the TON HTTP API. A failed read is an error: a guessed seqno 0 with the deploy
// data would be signed, and the chain or the relay would drop the transfer.
Awaited<TonWalletState> http_api_wallet_state(const ChainConfigs& chains, std::string address) {
  auto active = co_await get_address_information(chains.ton, address);
  if (!active) co_return std::unexpected(active.error());
  auto seqno = co_await get_seqno(chains.ton, address);
  if (!seqno) co_return std::unexpected(seqno.error());
  co_return TonWalletState{std::move(address), *seqno, *active};
}

}  // namespace

bool names_usdt_master(std::string_view jetton_address) {
  if (jetton_address.size() == kTonUsdtMaster.size() && equal_ignoring_ascii_case(jetton_address, kTonUsdtMaster)) {
    return true;
  }
  return (jetton_address.size() > 42 && jetton_address.contains(kMasterCore)) || jetton_address == kMasterCore;
}

Awaited<Uint128> ton_native_balance(const ChainConfigs& chains, const AccountWallet& wallet, TonAddress owner) {
  const std::string text = owner_text(owner);
  if (chains.indexer.key) {
    auto account = co_await tonapi_account(chains.indexer, text);
    if (account) co_return account->balance;
    warn(wallet, "balance: tonapi native failed, falling back: ", account.error());
  }
  co_return co_await get_address_balance(chains.ton, text);
}

Awaited<JettonWalletLookup> ton_usdt_balance(const ChainConfigs& chains, const AccountWallet& wallet,
                                             TonAddress owner) {
  const std::string text = owner_text(owner);
  if (chains.indexer.key) {
    auto jettons = co_await tonapi_jettons(chains.indexer, text);
    if (!jettons) {
      warn(wallet, "balance: tonapi jetton index failed, falling back: ", jettons.error());
    } else if (auto found = usdt_entry(*jettons)) {
      co_return std::move(*found);
    }
  }
  co_return co_await v3_jetton_wallet(chains.ton, text);
}

Awaited<TonAddress> jetton_wallet_address(const ChainConfigs& chains, const AccountWallet& wallet, TonAddress owner) {
  auto lookup = co_await ton_usdt_balance(chains, wallet, owner);
  if (!lookup) co_return std::unexpected(lookup.error());
  if (lookup->address) co_return parse_raw_address(*lookup->address);
  auto slice = ton::owner_address_stack(owner);
  if (!slice) co_return std::unexpected(slice.error());
  json entry = json::object();
  entry["type"] = "slice";
  entry["value"] = *slice;
  const json stack = json::array({entry});
  auto entries = co_await run_get_method(chains.ton, std::string(kTonUsdtMaster), "get_wallet_address", stack);
  if (!entries) co_return std::unexpected(entries.error());
  if (entries->empty() || !history::member(entries->front(), "value").is_string()) {
    co_return rpc_failure("get_wallet_address: malformed response");
  }
  co_return ton::parse_jetton_wallet_address(entries->front().at("value").get<std::string>());
}

Awaited<Uint128> ton_usdt_balance_with_fallback(const ChainConfigs& chains, const AccountWallet& wallet,
                                                TonAddress owner) {
  auto lookup = co_await ton_usdt_balance(chains, wallet, owner);
  if (!lookup) co_return std::unexpected(lookup.error());
  if (lookup->address && lookup->balance != 0) co_return lookup->balance;
  // A failed read is answered as the failure: counted as 0 it would look like an empty wallet,
  // and a send would refuse with "not enough USDT".
  if (lookup->address) co_return co_await get_jetton_wallet_data(chains.ton, normalize_ton_address(*lookup->address));
  auto address = co_await jetton_wallet_address(chains, wallet, owner);
  if (!address) co_return std::unexpected(address.error());
  co_return co_await get_jetton_wallet_data(chains.ton, owner_text(*address));
}

Awaited<TonWalletState> wallet_seqno(const ChainConfigs& chains, const AccountWallet& wallet) {
  auto address = wallet.unlocked_v5_address_for_seqno();
  if (!address) co_return std::unexpected(address.error());
  if (chains.indexer.key) {
    auto seqno = co_await tonapi_wallet_seqno(chains.indexer, *address);
    if (seqno) {
      auto account = co_await tonapi_account(chains.indexer, *address);
      const bool active = account ? account->active : *seqno != 0;
      co_return TonWalletState{*address, *seqno, active};
    }
    warn(wallet, "tonapi v5 seqno failed, falling back: ", seqno.error());
  }
  co_return co_await http_api_wallet_state(chains, std::move(*address));
}

Awaited<TonWalletState> toncenter_seqno(const ChainConfigs& chains, const AccountWallet& wallet) {
  auto address = wallet.unlocked_v4_address();
  if (!address) co_return std::unexpected(address.error());
  co_return co_await http_api_wallet_state(chains, std::move(*address));
}

Awaited<std::vector<WalletHistoryItem>> ton_usdt_history(const ChainConfigs& chains, std::string owner_text,
                                                         TonAddress owner) {
  const QueryPairs query{{"owner_address", owner_text}, {"jetton_master", std::string(kTonUsdtMaster)}, {"limit", "20"}};
  auto reply = co_await toncenter_v3_get(chains.ton, "/jetton/transfers", query);
  if (!reply) co_return std::unexpected(reply.error());
  const json& transfers = history::member(*reply, "jetton_transfers");
  if (!transfers.is_array()) co_return rpc_failure("jetton/transfers: malformed response " + compact(*reply));
  co_return parse_ton_jetton_transfers(transfers, format_raw_address(owner), kUsdtDecimals);
}

}  // namespace korvallin::wallet
