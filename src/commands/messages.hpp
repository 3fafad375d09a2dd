// The messages family: page a chat's history (answered from the store when offline), send,
// poll, vote, react, edit, forward, delete and acknowledge messages, mirroring what the
// server creates into the store.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_messages(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                       std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
