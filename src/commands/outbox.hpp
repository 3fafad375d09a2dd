// The outbox family: queue sends that could not reach the server, flush them in order, and
// page the cached history.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_outbox(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                     std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
