// The engine steps behind the call_engine_ commands, run with the engine lock held: start an
// outgoing call, accept, reject, hang up, the flags, and the ending of a call whose media failed.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/call_engine/engine/call_engine.hpp"
#include "core/call_engine/engine/call_session.hpp"

namespace korvallin::call_engine {

// A new random version-4 UUID, 36 lower-case characters with hyphens.
std::string new_call_id();

// Refused while any session exists; otherwise the media peer, its trickle, the offer sent, and
// the snapshot of the "outgoing" session. A failure leaves no session.
boost::asio::awaitable<CallResult<Json>> start_outgoing(CallEngine& engine, const CallPeer& peer);
// The ringing session's answer sent; "active" and its snapshot. A failure after the session
// became "connecting" leaves it there without its peer.
boost::asio::awaitable<CallResult<Json>> accept_incoming(CallEngine& engine);
// Sends "reject" and ends the session; a failed send leaves the session as it was.
boost::asio::awaitable<CallResult<void>> reject_call(CallEngine& engine);
// Sends "end" with the duration (its outcome ignored) and ends the session, if there is one.
boost::asio::awaitable<void> hang_up(CallEngine& engine);
// Ends `call_id` with the hang-up path when it is still the current call.
boost::asio::awaitable<void> end_failed_call(CallEngine& engine, const std::string& call_id, const CallEngineError& error);

// The flags of the current call; the mute also silences the media peer's microphone at once.
CallResult<Json> set_muted(CallEngine& engine, bool muted);
CallResult<Json> set_speaker(CallEngine& engine, bool speaker);

// Keeps the chosen devices for the calls to come and, during a call, stores them on the session
// and moves the call's microphone and speaker to them at once (a device that cannot be opened
// leaves the sound where it was and answers the platform error).
CallResult<void> set_audio_devices(CallEngine& engine, std::optional<std::string> input_device_id,
                                   std::optional<std::string> output_device_id);

}  // namespace korvallin::call_engine
