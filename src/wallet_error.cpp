#include "error.hpp"

#include <array>

namespace korvallin {
namespace {

struct KindText {
  std::string_view name;
  std::string_view text;  // "{}" stands for the detail
  std::string_view debug_name;
};

constexpr std::array<KindText, 21> kKinds{{
    {"already_exists", "wallet already exists on this device", "AlreadyExists"},
    {"not_found", "wallet has not been created yet", "NotFound"},
    {"locked", "wallet is locked", "Locked"},
    {"biometric_failed", "biometric authentication failed or was cancelled", "BiometricFailed"},
    {"biometric_unavailable", "biometric authentication is not available on this device", "BiometricUnavailable"},
    {"invalid_mnemonic", "invalid mnemonic phrase", "InvalidMnemonic"},
    {"invalid_address", "invalid recipient address", "InvalidAddress"},
    {"invalid_amount", "invalid amount", "InvalidAmount"},
    {"unsupported_asset", "unsupported network/coin combination", "UnsupportedAsset"},
    {"insufficient_balance", "insufficient balance", "InsufficientBalance"},
    {"insufficient_usdt", "недостаточно USDT", "InsufficientUsdt"},
    {"insufficient_ton_for_fee", "недостаточно TON для комиссии (~0.05 TON). USDT не списаны", "InsufficientTonForFee"},
    {"insufficient_ton_for_fee_v4",
     "USDT на старом адресе (V4). Нужно ~0.05 TON на V4 для переноса на V5, либо пополните USDT на "
     "адрес «Получить» (V5) — тогда комиссия в USDT", "InsufficientTonForFeeV4"},
    {"gasfree_pending", "a GasFree transfer is already pending — wait for it to complete", "GasFreePending"},
    {"gasfree_failed", "GasFree transfer failed: {}", "GasFreeFailed"},
    {"gasless_failed", "не удалось отправить USDT без TON (TonAPI): {}", "GaslessFailed"},
    {"invalid_backup_password", "backup password is too weak, incorrect, or the backup is corrupted", "InvalidBackupPassword"},
    {"crypto", "encryption error: {}", "Crypto"},
    {"storage", "storage error: {}", "Storage"},
    {"rpc", "network/rpc error: {}", "Rpc"},
    {"internal", "internal wallet error: {}", "Internal"},
}};

}  // namespace

std::string_view WalletError::kind_name() const { return kKinds[static_cast<std::size_t>(kind_)].name; }

std::string WalletError::display() const {
  std::string text(kKinds[static_cast<std::size_t>(kind_)].text);
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, detail_);
  return text;
}

std::string WalletError::debug() const {
  const KindText& entry = kKinds[static_cast<std::size_t>(kind_)];
  std::string text(entry.debug_name);
  if (entry.text.find("{}") == std::string_view::npos) return text;
  text += "(\"";
  for (const char c : detail_) {
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      default: text += c;
    }
  }
  return text + "\")";
}

}  // namespace korvallin
