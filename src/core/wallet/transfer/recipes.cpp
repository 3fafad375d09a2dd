#include "core/wallet/transfer/recipes.hpp"

#include <limits>

#include "core/encoding/hex.hpp"
#include "core/encoding/white_space.hpp"
#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history_fields.hpp"
#include "core/wallet/ton/message_bodies.hpp"
#include "core/wallet/transfer/tron_transaction_check.hpp"
#include "core/wallet/tron/rpc.hpp"

namespace korvallin::wallet {
namespace {

using nlohmann::json;

// The memo's bytes, or none when it is absent or blank; a memo is sent exactly as given.
std::optional<std::span<const std::uint8_t>> comment_bytes(const std::optional<std::string>& memo) {
  if (!memo || encoding::trim_white_space(*memo).empty()) return std::nullopt;
  return std::span(reinterpret_cast<const std::uint8_t*>(memo->data()), memo->size());
}

// Signs a node-built transaction after checking it is the transfer that was asked for.
WalletResult<SignedTronTransfer> sign_node_transaction(const AccountWallet& wallet, std::string txid,
                                                       json transaction, const ExpectedTronTransfer& expected) {
  if (auto checked = check_node_transaction(transaction, txid, expected); !checked) {
    return std::unexpected(checked.error());
  }
  auto signature = wallet.sign_tron_txid(txid);
  if (!signature) return std::unexpected(signature.error());
  attach_tron_signature(transaction, *signature);
  return SignedTronTransfer{std::move(transaction), std::move(txid)};
}

}  // namespace

Awaited<TonTransferPlan> plan_ton_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                           std::string destination, std::string amount) {
  auto to = parse_friendly_address(destination);
  if (!to) co_return std::unexpected(to.error());
  auto nanotons = parse_amount(amount, kTonDecimals);
  if (!nanotons) co_return std::unexpected(nanotons.error());
  auto state = co_await wallet_seqno(chains, wallet);
  if (!state) co_return std::unexpected(state.error());
  co_return TonTransferPlan{*to, *nanotons, std::move(*state)};
}

WalletResult<ton::SignedTransfer> sign_ton_transfer(const AccountWallet& wallet, const TonTransferPlan& plan,
                                                    const std::optional<std::string>& memo) {
  ton::OutgoingMessage message{.destination = plan.destination, .amount = plan.amount, .bounce = true, .body = {}};
  if (const auto comment = comment_bytes(memo)) {
    auto cell = ton::build_comment_cell(*comment);
    if (!cell) return std::unexpected(cell.error());
    message.body = std::move(*cell);
  }
  return wallet.sign_v5_transfer(plan.wallet.seqno, plan.wallet.active, message);
}

Awaited<ton::SignedTransfer> make_ton_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                               std::string destination, std::string amount,
                                               std::optional<std::string> memo) {
  auto plan = co_await plan_ton_transfer(chains, wallet, std::move(destination), std::move(amount));
  if (!plan) co_return std::unexpected(plan.error());
  co_return sign_ton_transfer(wallet, *plan, memo);
}

Awaited<ton::SignedTransfer> make_jetton_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                                  std::string destination, std::string amount,
                                                  std::optional<std::string> memo) {
  auto to = parse_friendly_address(destination);
  if (!to) co_return std::unexpected(to.error());
  auto units = parse_amount(amount, kUsdtDecimals);
  if (!units) co_return std::unexpected(units.error());
  auto accounts = wallet.unlocked_ton_accounts();
  if (!accounts) co_return std::unexpected(accounts.error());
  const ton::TonAddress v5 = accounts->second;
  auto balance = co_await ton_usdt_balance_with_fallback(chains, wallet, v5);
  if (!balance) co_return std::unexpected(balance.error());
  if (*balance < *units) co_return wallet_failure(WalletError::Kind::kInsufficientUsdt);
  auto jetton_wallet = co_await jetton_wallet_address(chains, wallet, v5);
  if (!jetton_wallet) co_return std::unexpected(jetton_wallet.error());
  auto state = co_await wallet_seqno(chains, wallet);
  if (!state) co_return std::unexpected(state.error());
  auto body = ton::build_jetton_transfer_body(*units, *to, v5, comment_bytes(memo));
  if (!body) co_return std::unexpected(body.error());
  const ton::OutgoingMessage message{
      .destination = *jetton_wallet, .amount = kJettonTransferValue, .bounce = true, .body = std::move(*body)};
  co_return wallet.sign_v5_transfer(state->seqno, state->active, message);
}

WalletResult<TrxTransferPlan> plan_trx_transfer(const AccountWallet& wallet, std::string_view destination,
                                                std::string_view amount) {
  auto to = decode_tron_address(destination);
  if (!to) return std::unexpected(to.error());
  auto sun = parse_amount(amount, kTrxDecimals);
  if (!sun) return std::unexpected(sun.error());
  // The node takes the amount as a signed 64-bit number.
  if (*sun > static_cast<Uint128>(std::numeric_limits<std::int64_t>::max())) {
    return wallet_failure(WalletError::Kind::kInvalidAmount);
  }
  auto owner = wallet.unlocked_tron_address();
  if (!owner) return std::unexpected(owner.error());
  return TrxTransferPlan{*to, *sun, *owner};
}

Awaited<SignedTronTransfer> sign_trx_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                              TrxTransferPlan plan) {
  auto built = co_await tron_create_transaction(chains.tron, tron_address_to_text(plan.owner),
                                                tron_address_to_text(plan.destination),
                                                static_cast<std::int64_t>(plan.amount));
  if (!built) co_return std::unexpected(built.error());
  co_return sign_node_transaction(wallet, std::move(built->first), std::move(built->second),
                                  {.owner = plan.owner, .to = plan.destination, .amount = plan.amount, .token = {}});
}

Awaited<SignedTronTransfer> make_trx_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                              std::string destination, std::string amount) {
  auto plan = plan_trx_transfer(wallet, destination, amount);
  if (!plan) co_return std::unexpected(plan.error());
  co_return co_await sign_trx_transfer(chains, wallet, *plan);
}

Awaited<SignedTronTransfer> make_trc20_transfer(const ChainConfigs& chains, const AccountWallet& wallet,
                                                std::string destination, std::string amount) {
  auto to = decode_tron_address(destination);
  if (!to) co_return std::unexpected(to.error());
  auto units = parse_amount(amount, kUsdtDecimals);
  if (!units) co_return std::unexpected(units.error());
  auto owner = wallet.unlocked_tron_address();
  if (!owner) co_return std::unexpected(owner.error());
  auto balance = co_await trc20_balance_of(chains.tron, std::string(kTrc20UsdtContract), *owner);
  if (!balance) co_return std::unexpected(balance.error());
  if (*balance < *units) co_return wallet_failure(WalletError::Kind::kInsufficientUsdt);
  const json body = {{"owner_address", tron_address_to_text(*owner)},
                     {"contract_address", kTrc20UsdtContract},
                     {"function_selector", "transfer(address,uint256)"},
                     {"parameter", trc20_transfer_parameter(*to, *units)},
                     {"call_value", 0},
                     {"fee_limit", kTrc20FeeLimitSun},
                     {"visible", true}};
  auto reply = co_await tron_post(chains.tron, "/wallet/triggersmartcontract", body);
  if (!reply) co_return std::unexpected(reply.error());
  const json& result = history::member(*reply, "result");
  const json& accepted = history::member(result, "result");
  if (!accepted.is_boolean() || !accepted.get<bool>()) {
    const json& message = history::member(result, "message");
    co_return rpc_failure(message.is_string() ? decode_hex_message(message.get<std::string>())
                                              : "triggersmartcontract failed");
  }
  auto built = tron_txid(history::member(*reply, "transaction"));
  if (!built) co_return std::unexpected(built.error());
  auto contract = decode_tron_address(kTrc20UsdtContract);
  if (!contract) co_return std::unexpected(contract.error());
  co_return sign_node_transaction(wallet, std::move(built->first), std::move(built->second),
                                  {.owner = *owner, .to = *to, .amount = *units, .token = *contract});
}

std::string trc20_transfer_parameter(const TronAddress& destination, Uint128 amount) {
  std::array<std::uint8_t, 64> words{};
  std::copy(destination.begin() + 1, destination.end(), words.begin() + 12);
  for (std::size_t i = 63; i >= 48; --i) {
    words[i] = static_cast<std::uint8_t>(amount & 0xFF);
    amount >>= 8;
  }
  return encoding::hex_encode(words);
}

}  // namespace korvallin::wallet
