#include "commands/wallet_frame.hpp"

#include "core/wallet/service/wallet_lifecycle.hpp"

namespace korvallin::commands {

using wallet::WalletCoin;
using wallet::WalletMode;
using wallet::WalletNetwork;

WalletResult<WalletMode> parse_wallet_mode(std::string_view text) {
  if (text == "standard") return WalletMode::kStandard;
  if (text == "advanced") return WalletMode::kAdvanced;
  return internal_failure("unknown wallet mode: " + std::string(text));
}

WalletResult<WalletNetwork> parse_wallet_network(std::string_view text) {
  if (text == "ton") return WalletNetwork::kTon;
  if (text == "trc") return WalletNetwork::kTrc;
  return internal_failure("unknown network: " + std::string(text));
}

WalletResult<WalletCoin> parse_wallet_coin(std::string_view text) {
  if (text == "ton") return WalletCoin::kNative;
  if (text == "usdt") return WalletCoin::kUsdt;
  return internal_failure("unknown coin: " + std::string(text));
}

Result<std::string> wallet_account_id(const api::ApiClient& client) {
  auto id = client.user_id_from_token();
  if (!id) return std::unexpected(AppError::unauthenticated());
  return std::move(*id);
}

Result<WalletAccount> wallet_account(const api::ApiClient& client, const WalletService& service) {
  const std::uint64_t epoch = service.lock_epoch();
  auto id = wallet_account_id(client);
  if (!id) return std::unexpected(id.error());
  return WalletAccount{std::move(*id), epoch};
}

WalletResult<void> ensure_unlocked(WalletService& service, std::string_view account_id, wallet::LockEpoch since) {
  const std::uint64_t epoch = since.value_or(service.lock_epoch());
  auto account = service.account_wallet_dir(account_id);
  if (!account) return std::unexpected(account.error());
  auto status = (*account)->status();
  if (!status) return std::unexpected(status.error());
  if (!status->exists || status->unlocked) return {};
  return wallet::unlock(service, account_id, epoch);
}

WalletResult<std::optional<std::string>> wallet_device_dir_id(WalletService& service, std::string_view account_id) {
  auto account = service.account_wallet_dir(account_id);
  if (!account) return std::unexpected(account.error());
  if (!(*account)->vault_exists()) return std::optional<std::string>();
  auto id = wallet::device_id((*account)->meta_path());
  if (!id) return std::unexpected(id.error());
  return std::optional<std::string>(std::move(*id));
}

}  // namespace korvallin::commands
