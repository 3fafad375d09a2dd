// The custodial wallet (status, deposit announcements) and the public wallet availability of
// this user and of others: records passed between the page and the server through strict readers.
#pragma once

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_wallet_custodial(dispatch::Dispatcher& d, api::ApiClient& client);

}  // namespace korvallin::commands
