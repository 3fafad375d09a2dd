// The wallet's sending commands: the send itself (anti-fraud gate, server relay, direct road for
// native coins the relay declines, transfer report), the two USDT send quotes, and the anti-fraud
// verdict for the support form.
#pragma once

#include <memory>

#include "commands/wallet_chain_scope.hpp"
#include "core/api/client.hpp"
#include "core/wallet/wallet_service.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_wallet_send(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service,
                          std::shared_ptr<ChainRegistry> registry);

}  // namespace korvallin::commands
