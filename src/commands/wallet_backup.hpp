// The server backup of the wallet (upload, status, restore on another device) and the backup
// code that guards changes of it with a proof of the recovery phrase (register, open a
// challenge, enable, disable, status).
#pragma once

#include "core/api/client.hpp"
#include "core/wallet/wallet_service.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_wallet_backup(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service);

}  // namespace korvallin::commands
