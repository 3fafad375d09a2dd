#include "core/wallet/domain/records.hpp"

#include "core/encoding/white_space.hpp"
#include "core/wallet/domain/json_fields.hpp"

namespace korvallin::wallet {
namespace {

Json mode_or_null(const std::optional<WalletMode>& mode) { return mode ? Json(to_text(*mode)) : Json(nullptr); }

}  // namespace

std::string_view to_text(WalletMode mode) { return mode == WalletMode::kStandard ? "standard" : "advanced"; }
std::string_view to_text(WalletNetwork network) { return network == WalletNetwork::kTon ? "ton" : "trc"; }
std::string_view to_text(WalletCoin coin) { return coin == WalletCoin::kNative ? "ton" : "usdt"; }
std::string_view to_text(TransferDirection direction) { return direction == TransferDirection::kIn ? "in" : "out"; }
std::string_view debug_name(WalletMode mode) { return mode == WalletMode::kStandard ? "Standard" : "Advanced"; }
std::string_view debug_name(WalletNetwork network) { return network == WalletNetwork::kTon ? "Ton" : "Trc"; }
std::string_view debug_name(WalletCoin coin) { return coin == WalletCoin::kNative ? "Native" : "Usdt"; }

Json WalletStatus::to_json() const {
  return {{"exists", exists}, {"mode", mode_or_null(mode)}, {"unlocked", unlocked}};
}

Json WalletBalanceSnapshot::to_json() const {
  const auto amount = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  Json out = {{"total", amount(total)},
              {"tonNative", amount(ton_native)},
              {"trxNative", amount(trx_native)},
              {"ton", amount(ton)},
              {"tonUsdtReceive", amount(ton_usdt_receive)},
              {"tonUsdtLegacy", amount(ton_usdt_legacy)},
              {"trc", amount(trc)}};
  put_optional(out, "warning", warning);
  return out;
}

Json WalletHistoryItem::to_json() const {
  return {
      {"network", to_text(network)},  {"coin", to_text(coin)}, {"direction", to_text(direction)}, {"amount", amount},
      {"counterparty", counterparty}, {"txHash", tx_hash},     {"timestamp", timestamp}};
}

Json WalletHistory::to_json() const {
  Json out = Json::object();
  out["items"] = Json::array();
  for (const WalletHistoryItem& item : items) out["items"].push_back(item.to_json());
  put_optional(out, "warning", warning);
  return out;
}

Json TonRelayQuote::to_json() const {
  return {{"feeUsdt", fee_usdt},
          {"totalDebitUsdt", total_debit_usdt},
          {"amountUsdt", amount_usdt},
          {"gasless", gasless},
          {"feeMode", fee_mode}};
}

Json TrcRelayQuote::to_json() const {
  return {{"gasFreeAddress", gas_free_address},
          {"feeUsdt", fee_usdt},
          {"activationFeeUsdt", activation_fee_usdt},
          {"totalDebitUsdt", total_debit_usdt},
          {"amountUsdt", amount_usdt}};
}

Json SeedPreview::to_json() const { return {{"words", words}}; }

Json SendResult::to_json() const { return {{"txHash", tx_hash}}; }

Json BackupStatus::to_json() const {
  Json out = Json::object();
  out["exists"] = exists;
  put_optional(out, "originDevice", origin_device);
  put_optional(out, "updatedAt", updated_at);
  out["foreign"] = foreign;
  return out;
}

Json BackupCodeStatus::to_json() const {
  Json out = Json::object();
  out["walletExists"] = wallet_exists;
  out["mode"] = mode_or_null(mode);
  out["backupExists"] = backup_exists;
  put_optional(out, "backupUpdatedAt", backup_updated_at);
  out["challengeReady"] = challenge_ready;
  out["simpleSync"] = simple_sync;
  return out;
}

std::string_view transfer_context(std::optional<std::string_view> context) {
  return context && encoding::trim_white_space(*context) == "chat" ? "chat" : "wallet";
}

}  // namespace korvallin::wallet
