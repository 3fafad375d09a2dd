// The one way the engine speaks to the other party: POST "/calls/signal", which the server
// delivers to the target's clients as "call.{type}".
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/call_engine/engine/call_error.hpp"

namespace korvallin::call_engine {

// {"target_user_id", "call_id", "type", "payload"} and nothing else; the reply is dropped. A
// failed request is Signaling with the request error's display text. No lock is taken here.
boost::asio::awaitable<CallResult<void>> send_signal(api::ApiClient& api, std::string target_user_id,
                                                     std::string call_id, std::string type, Json payload);

}  // namespace korvallin::call_engine
