// The drafts family: a chat's unsent text kept locally before it goes to the server, and the
// archive's biometric unlock, which this desktop platform does not offer.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_drafts(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                     std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
