// The chat administration family: custom roles, role assignment, the member list and bans.
// The server decides who may do what; its refusals are answered as they come.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_chat_roles(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api);

}  // namespace korvallin::commands
