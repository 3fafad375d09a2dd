// The commands of the host's own call engine: start, accept, feed a signal, reject, hang up, read the session
// and its media state, mute, speaker, camera, screen share, and list and choose the audio devices. Each takes
// the engine lock for its whole run; waiting commands hold no thread. Thread rules: the commands are coroutine tasks.
#pragma once

#include <memory>

#include "core/call_engine/engine/call_engine.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// The text of the refusal to switch a camera on: the engine has no camera capture.
inline constexpr std::string_view kCameraRefusal = "camera capture will be added in a follow-up; use screen share for now";

// Registers every "call_engine_*" command; call_engine.cpp names them.
void register_call_engine(dispatch::Dispatcher& d, std::shared_ptr<call_engine::CallEngine> engine);

}  // namespace korvallin::commands
