// The page's handles on the realtime link: connect, disconnect, and its typing and presence frames.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/realtime/realtime_link.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// What the link reads of the session, taken from the one API client at every attempt.
realtime::RealtimeAuth realtime_auth(std::shared_ptr<api::ApiClient> api);

// `link` and `api` must outlive the dispatcher's runtime.
void register_realtime(dispatch::Dispatcher& d, realtime::RealtimeLink& link, const api::ApiClient& api);

}  // namespace korvallin::commands
