// The side lists of a chat's messages: pinned messages, a post's comments and the messages
// scheduled for later sending. Comments are mirrored into the store; the rest passes through.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_message_lists(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                            std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
