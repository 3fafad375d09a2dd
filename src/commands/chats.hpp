// The chat records family: list, read, create, change, join, leave and remove chats and the
// user's preferences for them, with the list and single chats mirrored for offline reading.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_chats(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                    std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
