// The account's devices, sign-in history and login alerts, and QR sign-in.
#pragma once

#include <memory>

#include "commands/early_qr_code.hpp"
#include "core/api/client.hpp"
#include "core/session/session.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// `api` and `session` must outlive the dispatcher's runtime. `qr_login_create` hands out `early_qr`'s
// code first when it was asked for the same device.
void register_devices(dispatch::Dispatcher& d, api::ApiClient& api, session::Session& session,
                      std::shared_ptr<EarlyQrCode> early_qr);

}  // namespace korvallin::commands
