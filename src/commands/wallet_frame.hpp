// What every wallet command shares: the enum readers, the signed-in account's id, wallet
// failures as command failures, unlocking on demand, the device id, and running slow wallet
// work (Argon2id) on the wallet service's own pool instead of the runtime's threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/async/blocking.hpp"
#include "core/wallet/domain/records.hpp"
#include "core/wallet/service/wallet_lifecycle.hpp"
#include "core/wallet/wallet_service.hpp"
#include "error.hpp"

namespace korvallin::commands {

// Byte for byte; anything else is Internal "unknown wallet mode: {}" (network, coin alike).
WalletResult<wallet::WalletMode> parse_wallet_mode(std::string_view text);
WalletResult<wallet::WalletNetwork> parse_wallet_network(std::string_view text);
WalletResult<wallet::WalletCoin> parse_wallet_coin(std::string_view text);

// The signed-in account's id from the access token; Unauthenticated without one.
Result<std::string> wallet_account_id(const api::ApiClient& client);

// The signed-in account's id with the lock epoch read before it. Work that unlocks or derives
// keys for it passes the epoch on, so keys derived after a lock (a sign-out) that came while the
// command waited are dropped.
struct WalletAccount {
  std::string id;
  std::uint64_t epoch = 0;
};
Result<WalletAccount> wallet_account(const api::ApiClient& client, const WalletService& service);

// A wallet failure as the command's failure (AppError Wallet).
template <class T>
Result<T> as_command_result(WalletResult<T> result) {
  if (!result) return std::unexpected(AppError::wallet(std::move(result.error())));
  if constexpr (std::is_void_v<T>) return {};
  else return std::move(*result);
}

// Unlocks unless the wallet is missing or its status already counts it unlocked (standard mode,
// within the hour); no lock is held between the look and the unlock.
WalletResult<void> ensure_unlocked(WalletService& service, std::string_view account_id,
                                   wallet::LockEpoch since = std::nullopt);
// The device id of the account's wallet (made and stored when the meta has none); none
// without a vault.
WalletResult<std::optional<std::string>> wallet_device_dir_id(WalletService& service, std::string_view account_id);

// `fn` runs on the wallet service's pool while the caller waits.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> on_wallet_pool(WalletService& service, F& fn) {
  const boost::asio::any_io_executor pool = service.pool().get_executor();
  co_return co_await async::on_blocking_pool(pool, fn);
}

}  // namespace korvallin::commands
