// Sign-in, registration, guest confirmation, sign-out and friend invites, plus the inline
// session questions (api_base, is_authenticated, clear_session).
#pragma once

#include "core/api/client.hpp"
#include "core/session/session.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// Session::apply_auth_reply on the blocking pool; for every family that signs a session in.
boost::asio::awaitable<Result<void>> apply_auth_reply(session::Session& session, boost::asio::any_io_executor pool,
                                                      const nlohmann::json& reply);

// `api` and `session` must outlive the dispatcher's runtime.
void register_auth(dispatch::Dispatcher& d, api::ApiClient& api, session::Session& session);

}  // namespace korvallin::commands
