// The account's devices, sign-in history and login alerts, and QR sign-in.
#pragma once

#include "core/api/client.hpp"
#include "core/api/session.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// `api` and `session` must outlive the dispatcher's runtime.
void register_devices(dispatch::Dispatcher& d, api::ApiClient& api, api::Session& session);

}  // namespace korvallin::commands
