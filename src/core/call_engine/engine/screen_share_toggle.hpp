// Switching the current call's screen share on or off, each switch renegotiated at once.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/call_engine/engine/call_engine.hpp"

namespace korvallin::call_engine {

// With the engine lock held. On: the video track and its sender thread, then an offer of a
// "video" call from the "screen"; off: the thread stopped and joined, the video made inactive,
// then a "voice" offer without a source. Answers the media state. A failed offer leaves the
// switch done, so the next toggle goes the other way.
boost::asio::awaitable<CallResult<Json>> toggle_screen_share(CallEngine& engine);

}  // namespace korvallin::call_engine
