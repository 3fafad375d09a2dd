// The call states, the events that move a call between them, and the one transition table.
#pragma once

#include <string_view>

#include "core/call_engine/engine/call_error.hpp"

namespace korvallin::call_engine {

enum class CallState { idle, outgoing, incoming, connecting, active, ended };
enum class CallDirection { outgoing, incoming };
enum class CallEvent {
  start_outgoing,
  receive_offer,
  remote_answer,
  remote_reject,
  remote_end,
  local_accept,
  local_reject,
  local_hangup,
  media_connected,
};

// "idle", "outgoing", ...; the same texts in answers, trace details and error texts.
std::string_view state_text(CallState state);
std::string_view direction_text(CallDirection direction);
// "StartOutgoing", "RemoteAnswer", ...
std::string_view event_name(CallEvent event);

// The next state, or InvalidTransition {state text, event name}; "ended" absorbs every event.
CallResult<CallState> transition(CallState state, CallEvent event);

}  // namespace korvallin::call_engine
