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
  Json out = Json::object();
  out["exists"] = exists;
  out["mode"] = mode_or_null(mode);
  out["unlocked"] = unlocked;
  return out;
}

Json WalletBalanceSnapshot::to_json() const {
  Json out = Json::object();
  out["total"] = total;
  out["tonNative"] = ton_native;
  out["trxNative"] = trx_native;
  out["ton"] = ton;
  out["tonUsdtReceive"] = ton_usdt_receive;
  out["tonUsdtLegacy"] = ton_usdt_legacy;
  out["trc"] = trc;
  put_optional(out, "warning", warning);
  return out;
}

Json WalletHistoryItem::to_json() const {
  Json out = Json::object();
  out["network"] = to_text(network);
  out["coin"] = to_text(coin);
  out["direction"] = to_text(direction);
  out["amount"] = amount;
  out["counterparty"] = counterparty;
  out["txHash"] = tx_hash;
  out["timestamp"] = timestamp;
  return out;
}

Json WalletHistory::to_json() const {
  Json out = Json::object();
  out["items"] = Json::array();
  for (const WalletHistoryItem& item : items) out["items"].push_back(item.to_json());
  put_optional(out, "warning", warning);
  return out;
}

Json TonRelayQuote::to_json() const {
  Json out = Json::object();
  out["feeUsdt"] = fee_usdt;
  out["totalDebitUsdt"] = total_debit_usdt;
  out["amountUsdt"] = amount_usdt;
  out["gasless"] = gasless;
  out["feeMode"] = fee_mode;
  return out;
}

Json TrcRelayQuote::to_json() const {
  Json out = Json::object();
  out["gasFreeAddress"] = gas_free_address;
  out["feeUsdt"] = fee_usdt;
  out["activationFeeUsdt"] = activation_fee_usdt;
  out["totalDebitUsdt"] = total_debit_usdt;
  out["amountUsdt"] = amount_usdt;
  return out;
}

Json SeedPreview::to_json() const {
  Json out = Json::object();
  out["words"] = words;
  return out;
}

Json SendResult::to_json() const {
  Json out = Json::object();
  out["txHash"] = tx_hash;
  return out;
}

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
