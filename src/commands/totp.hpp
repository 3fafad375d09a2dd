// Two-factor sign-in with one-time codes: status, setup, confirmation and switching off.
#pragma once

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// `api` must outlive the dispatcher's runtime.
void register_totp(dispatch::Dispatcher& d, api::ApiClient& api);

}  // namespace korvallin::commands
