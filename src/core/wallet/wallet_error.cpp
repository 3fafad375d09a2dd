#include "core/wallet/wallet_error.hpp"

#include <array>

namespace korvallin {
namespace {

struct KindText {
  std::string_view name;
  std::string_view text;  // "{}" stands for the detail
};

constexpr std::array<KindText, 21> kKinds{{
    {"already_exists", "wallet already exists on this device"},
    {"not_found", "wallet has not been created yet"},
    {"locked", "wallet is locked"},
    {"biometric_failed", "biometric authentication failed or was cancelled"},
    {"biometric_unavailable", "biometric authentication is not available on this device"},
    {"invalid_mnemonic", "invalid mnemonic phrase"},
    {"invalid_address", "invalid recipient address"},
    {"invalid_amount", "invalid amount"},
    {"unsupported_asset", "unsupported network/coin combination"},
    {"insufficient_balance", "insufficient balance"},
    {"insufficient_usdt", "недостаточно USDT"},
    {"insufficient_ton_for_fee", "недостаточно TON для комиссии (~0.05 TON). USDT не списаны"},
    {"insufficient_ton_for_fee_v4",
     "USDT на старом адресе (V4). Нужно ~0.05 TON на V4 для переноса на V5, либо пополните USDT на "
     "адрес «Получить» (V5) — тогда комиссия в USDT"},
    {"gasfree_pending", "a GasFree transfer is already pending — wait for it to complete"},
    {"gasfree_failed", "GasFree transfer failed: {}"},
    {"gasless_failed", "не удалось отправить USDT без TON (TonAPI): {}"},
    {"invalid_backup_password", "backup password is too weak, incorrect, or the backup is corrupted"},
    {"crypto", "encryption error: {}"},
    {"storage", "storage error: {}"},
    {"rpc", "network/rpc error: {}"},
    {"internal", "internal wallet error: {}"},
}};

}  // namespace

std::string_view WalletError::kind_name() const { return kKinds[static_cast<std::size_t>(kind_)].name; }

std::string WalletError::display() const {
  std::string text(kKinds[static_cast<std::size_t>(kind_)].text);
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, detail_);
  return text;
}

}  // namespace korvallin
