// Other users: the block list, a user's profile (its look kept in the users table) and the look
// kept for a user id, answered without a request.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_blocks(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                     std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
