#include "core/call_engine/engine/call_state.hpp"

#include <array>
#include <optional>
#include <string>

namespace korvallin::call_engine {
namespace {

using S = CallState;
using Row = std::array<std::optional<CallState>, 9>;
constexpr std::nullopt_t no = std::nullopt;

// Rows by state, columns by event, in declaration order; an empty cell is refused.
constexpr std::array<Row, 6> kTable{{
    //  StartOut      RecvOffer      RemAnswer        RemReject  RemEnd     LocAccept        LocReject  LocHangup  MediaConn
    Row{S::outgoing, S::incoming, no, no, no, no, no, no, no},                                        // idle
    Row{no, no, S::connecting, S::ended, S::ended, no, no, S::ended, no},                              // outgoing
    Row{no, no, no, no, S::ended, S::connecting, S::ended, no, no},                                    // incoming
    Row{no, no, no, S::ended, S::ended, no, no, S::ended, S::active},                                  // connecting
    Row{no, no, no, no, S::ended, no, no, S::ended, no},                                               // active
    Row{S::ended, S::ended, S::ended, S::ended, S::ended, S::ended, S::ended, S::ended, S::ended},     // ended
}};

}  // namespace

std::string_view state_text(CallState state) {
  switch (state) {
    case S::idle: return "idle";
    case S::outgoing: return "outgoing";
    case S::incoming: return "incoming";
    case S::connecting: return "connecting";
    case S::active: return "active";
    case S::ended: return "ended";
  }
  return "idle";
}

std::string_view direction_text(CallDirection direction) {
  return direction == CallDirection::outgoing ? "outgoing" : "incoming";
}

std::string_view event_name(CallEvent event) {
  switch (event) {
    case CallEvent::start_outgoing: return "StartOutgoing";
    case CallEvent::receive_offer: return "ReceiveOffer";
    case CallEvent::remote_answer: return "RemoteAnswer";
    case CallEvent::remote_reject: return "RemoteReject";
    case CallEvent::remote_end: return "RemoteEnd";
    case CallEvent::local_accept: return "LocalAccept";
    case CallEvent::local_reject: return "LocalReject";
    case CallEvent::local_hangup: return "LocalHangup";
    case CallEvent::media_connected: return "MediaConnected";
  }
  return "";
}

CallResult<CallState> transition(CallState state, CallEvent event) {
  const auto next = kTable.at(static_cast<std::size_t>(state)).at(static_cast<std::size_t>(event));
  if (next) return *next;
  return std::unexpected(CallEngineError::invalid_transition(std::string(state_text(state)), std::string(event_name(event))));
}

}  // namespace korvallin::call_engine
