// The audio facility on PulseAudio (PipeWire's PulseAudio service too): sources are inputs
// (monitors of sinks are not), sinks are outputs, labels are their descriptions. The server is
// the one libpulse finds (PULSE_SERVER, else the user's own).
#pragma once

#include <memory>

#include "core/call_engine/platform/audio_facility.hpp"

namespace korvallin::call_engine {

std::shared_ptr<AudioFacility> pulse_audio_facility();

}  // namespace korvallin::call_engine
