// The signed-in user's own profile and aliases, finding users, and deleting the account. The own
// profile is kept under "profile" and in the users table; get_me answers that copy when the server
// cannot answer.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_profile(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                      std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
