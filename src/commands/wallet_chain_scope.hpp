// What a wallet command that talks to the chains needs: the signed-in account's wallet and that
// account's chain configurations, made at its first chain use and kept until exit, so an account
// keeps its services (and their connection pools) for the life of the process.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/wallet/ton/chain_config.hpp"
#include "core/wallet/wallet_service.hpp"

namespace korvallin::commands {

class ChainRegistry {
 public:
  std::shared_ptr<const wallet::ChainConfigs> of(const std::string& account_id,
                                                 const boost::asio::any_io_executor& executor);

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const wallet::ChainConfigs>> configs_;  // guarded by mu_
};

struct ChainScope {
  std::string account_id;
  std::shared_ptr<wallet::AccountWallet> wallet;
  std::shared_ptr<const wallet::ChainConfigs> chains;
};

// The account's wallet (its first use may move files: done on the wallet pool) and its chain
// configurations; Unauthenticated without a signed-in account.
boost::asio::awaitable<Result<ChainScope>> chain_scope(api::ApiClient& client, WalletService& service,
                                                       ChainRegistry& chains);

}  // namespace korvallin::commands
