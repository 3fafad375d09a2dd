// The commands of the host's own call engine: start, accept, feed a signal, reject, hang up,
// read the session and its media state, mute, speaker, camera and screen share. Each takes the engine lock
// for its whole run; waiting commands hold no thread. Thread rules: the commands are coroutine tasks.
#pragma once

#include <memory>

#include "core/call_engine/engine/call_engine.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// The text of the refusal to switch a camera on: the engine has no camera capture.
inline constexpr std::string_view kCameraRefusal = "camera capture will be added in a follow-up; use screen share for now";

// call_engine_start_outgoing, call_engine_accept, call_engine_get_session, call_engine_handle_signal,
// call_engine_reject, call_engine_hangup, call_engine_get_media_state, call_engine_toggle_camera,
// call_engine_toggle_screen_share,
// call_engine_set_muted, call_engine_set_speaker.
void register_call_engine(dispatch::Dispatcher& d, std::shared_ptr<call_engine::CallEngine> engine);

}  // namespace korvallin::commands
