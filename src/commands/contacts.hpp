// The contact list: read (kept under "contacts" and answered from there when the server cannot
// answer), add by user name, remove by id.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_contacts(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                       std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
