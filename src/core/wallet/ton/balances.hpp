// The wallet's TON reads with their fallbacks: the indexer first when it has a key (a failure
// is a WARN line in the wallet log), then the TON HTTP API; the jetton wallet asked on chain
// when no service knows it. Also the wallet seqnos and the TON USDT history. Nothing is cached;
// no lock is held while a request runs. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wallet/domain/records.hpp"
#include "core/wallet/service/account_wallet.hpp"
#include "core/wallet/ton/chain_config.hpp"
#include "core/wallet/ton/rpc.hpp"

namespace korvallin::wallet {

inline constexpr std::string_view kTonUsdtMaster = "EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs";

struct JettonWalletLookup {
  Uint128 balance = 0;
  std::optional<std::string> address;  // the owner's USDT jetton wallet, when a service knows it
};

struct TonWalletState {
  std::string address;
  std::uint32_t seqno = 0;
  bool active = false;
};

// Whether an indexer's jetton address names the USDT master (either tag, any case).
bool names_usdt_master(std::string_view jetton_address);

Awaited<Uint128> ton_native_balance(const ChainConfigs& chains, const AccountWallet& wallet, ton::TonAddress owner);
Awaited<JettonWalletLookup> ton_usdt_balance(const ChainConfigs& chains, const AccountWallet& wallet,
                                             ton::TonAddress owner);
Awaited<ton::TonAddress> jetton_wallet_address(const ChainConfigs& chains, const AccountWallet& wallet,
                                               ton::TonAddress owner);
Awaited<Uint128> ton_usdt_balance_with_fallback(const ChainConfigs& chains, const AccountWallet& wallet,
                                                ton::TonAddress owner);

// The v5 wallet's state: the indexer's when it answers, else the TON HTTP API's, whose failure
// is returned.
Awaited<TonWalletState> wallet_seqno(const ChainConfigs& chains, const AccountWallet& wallet);
// The legacy v4 wallet's state from the TON HTTP API alone.
Awaited<TonWalletState> toncenter_seqno(const ChainConfigs& chains, const AccountWallet& wallet);

// The owner's latest 20 USDT jetton transfers, in reply order.
Awaited<std::vector<WalletHistoryItem>> ton_usdt_history(const ChainConfigs& chains, std::string owner_text,
                                                         ton::TonAddress owner);

}  // namespace korvallin::wallet
