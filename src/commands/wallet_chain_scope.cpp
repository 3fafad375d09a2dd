#include "commands/wallet_chain_scope.hpp"

#include <boost/asio/this_coro.hpp>

#include "commands/wallet_frame.hpp"

namespace korvallin::commands {

namespace asio = boost::asio;

std::shared_ptr<const wallet::ChainConfigs> ChainRegistry::of(const std::string& account_id,
                                                              const asio::any_io_executor& executor) {
  const std::scoped_lock lock(mu_);
  auto& slot = configs_[account_id];
  if (!slot) slot = std::make_shared<const wallet::ChainConfigs>(wallet::chain_configs(executor));
  return slot;
}

asio::awaitable<Result<ChainScope>> chain_scope(api::ApiClient& client, WalletService& service, ChainRegistry& chains) {
  auto id = wallet_account_id(client);
  if (!id) co_return std::unexpected(id.error());
  auto open = [&] { return service.account_wallet_dir(*id); };
  auto account = co_await on_wallet_pool(service, open);
  if (!account) co_return std::unexpected(AppError::wallet(account.error()));
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  co_return ChainScope{*id, *account, chains.of(*id, executor)};
}

}  // namespace korvallin::commands
