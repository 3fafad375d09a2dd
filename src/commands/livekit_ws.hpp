// The page's bridged conference signalling sockets: livekit_ws_connect, livekit_ws_send,
// livekit_ws_close. Failures reach the page as bare texts. Thread rules: the commands run on the
// dispatcher's inline strand, in call order, and only queue; the registry guards itself.
#pragma once

#include <memory>

#include "core/realtime/livekit_socket_registry.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_livekit_ws(dispatch::Dispatcher& d, std::shared_ptr<realtime::LiveKitSocketRegistry> registry);

}  // namespace korvallin::commands
