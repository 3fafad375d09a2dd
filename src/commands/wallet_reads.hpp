// The wallet's chain reads for the page: one balance snapshot and one transfer history, each
// read source by source with a Russian warning naming what could not be read.
#pragma once

#include <memory>

#include "commands/wallet_chain_scope.hpp"
#include "core/api/client.hpp"
#include "core/wallet/wallet_service.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_wallet_reads(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service,
                           std::shared_ptr<ChainRegistry> registry);

}  // namespace korvallin::commands
