// The direct road: a native coin sent from this computer straight to its chain. It checks the
// balance, signs, broadcasts and answers the hash, writing one "wallet.log" line either way.
// TON keeps a fee reserve on top of the amount: a wallet message that cannot pay its fee is
// dropped by the chain after the send was answered. Any thread.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/wallet/domain/amount.hpp"
#include "core/wallet/domain/records.hpp"
#include "core/wallet/service/account_wallet.hpp"
#include "core/wallet/ton/chain_config.hpp"
#include "core/wallet/ton/rpc.hpp"

namespace korvallin::wallet {

struct DirectSendSettings {
  Uint128 ton_fee_reserve = 10'000'000;  // nanotons
};

// KORVALLIN_TON_FEE_RESERVE in TON ("0.01", "0"); unset, blank or unreadable keeps the default.
DirectSendSettings direct_send_settings();

// Native coins only; USDT is Internal "direct send is for native coins".
Awaited<std::string> direct_send(const ChainConfigs& chains, const AccountWallet& wallet, WalletNetwork network,
                                 WalletCoin coin, std::string destination, std::string amount,
                                 std::optional<std::string> memo, DirectSendSettings settings);

// One POST to "{base}/wallet/broadcasttransaction", never retried.
Awaited<void> broadcast_tron_transaction(const TronRpcConfig& config, const nlohmann::json& transaction);

}  // namespace korvallin::wallet
