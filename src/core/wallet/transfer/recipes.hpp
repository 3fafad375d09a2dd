// The four transfer recipes: each checks the destination and the amount, reads what it needs
// from the chain and answers a signed transfer that is not broadcast yet. The TON ones are split
// in a chain read and a signing step, so the direct road can check the balance between them.
// Failures are WalletErrors; no lock is held across a request. Any thread.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/wallet/domain/amount.hpp"
#include "core/wallet/service/account_wallet.hpp"
#include "core/wallet/ton/balances.hpp"
#include "core/wallet/ton/chain_config.hpp"

namespace korvallin::wallet {

inline constexpr Uint128 kJettonTransferValue = 50'000'000;  // nanotons to the own jetton wallet

struct SignedTronTransfer {
  nlohmann::json transaction;  // as the node built it, with "signature" set
  std::string txid;
};

// Steps before signing a TON coin transfer: destination, amount and the v5 wallet's state.
struct TonTransferPlan {
  ton::TonAddress destination{};
  Uint128 amount = 0;
  TonWalletState wallet;
};

Awaited<TonTransferPlan> plan_ton_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                           std::string destination, std::string amount);
// One bounceable message with the memo as comment (none when the memo is blank).
WalletResult<ton::SignedTransfer> sign_ton_transfer(const AccountWallet& wallet, const TonTransferPlan& plan,
                                                    const std::optional<std::string>& memo);

Awaited<ton::SignedTransfer> make_ton_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                               std::string destination, std::string amount,
                                               std::optional<std::string> memo);
Awaited<ton::SignedTransfer> make_jetton_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                                  std::string destination, std::string amount,
                                                  std::optional<std::string> memo);

// Steps before the node builds a TRX transfer: destination, amount in sun, own address.
struct TrxTransferPlan {
  TronAddress destination{};
  Uint128 amount = 0;
  TronAddress owner{};
};

WalletResult<TrxTransferPlan> plan_trx_transfer(const AccountWallet& wallet, std::string_view destination,
                                                std::string_view amount);
// The node builds the transaction; it is checked, then signed.
Awaited<SignedTronTransfer> sign_trx_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                              TrxTransferPlan plan);

Awaited<SignedTronTransfer> make_trx_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                              std::string destination, std::string amount);
Awaited<SignedTronTransfer> make_trc20_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                                std::string destination, std::string amount);

// transfer(address,uint256)'s arguments: 128 lower-case hex digits.
std::string trc20_transfer_parameter(const TronAddress& destination, Uint128 amount);

}  // namespace korvallin::wallet
