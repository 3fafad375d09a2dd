// The public chats family: open or search public chats by typed name, preview an invite,
// link a discussion group, and report a bot button press.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_public_chats(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api);

}  // namespace korvallin::commands
