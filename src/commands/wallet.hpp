// The wallet's lifecycle commands: status, seed preview, create, restore, unlock, lock, ensure
// unlocked, acknowledge transfer, device id, address, biometric availability.
#pragma once

#include "core/api/client.hpp"
#include "core/wallet/wallet_service.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_wallet(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service);

}  // namespace korvallin::commands
