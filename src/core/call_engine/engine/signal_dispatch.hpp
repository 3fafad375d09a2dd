// Applies one incoming call signal to the engine, and ends a call whoever ends it. Both run with
// the engine lock held by their caller and trace every step.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/call_engine/engine/call_engine.hpp"
#include "core/call_engine/engine/call_session.hpp"
#include "core/call_engine/signaling/signal_payload.hpp"

namespace korvallin::call_engine {

// Opens a ringing call on an offer, answers a renegotiation, applies an answer, applies or keeps
// a candidate, ends the call on the other party's reject or end. `caller` is used only when an
// offer opens a new call. A signal that names another call, or comes from anyone but the
// session's party, changes nothing and is traced as ignored.
boost::asio::awaitable<CallResult<void>> dispatch_signal(CallEngine& engine, const std::string& event_type,
                                                         const SignalPayload& payload,
                                                         const std::optional<CallPeer>& caller);

// Marks the call ended, remembers it as recently closed, releases its media peers, forgets its
// queued candidates and publishes null. Without a session it only traces and publishes.
boost::asio::awaitable<void> cleanup_session(CallEngine& engine, CallEvent event);

// "call_session": the snapshot of the current session, or null.
void publish_call_session(CallEngine& engine);

}  // namespace korvallin::call_engine
