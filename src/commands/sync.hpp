// The sync family: bring the local store up to date by cursor, or answer the offline snapshot.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_sync(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                   std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
