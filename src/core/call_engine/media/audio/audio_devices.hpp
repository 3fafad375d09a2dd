// Which audio devices a call may use: the numbered lists of inputs and outputs, and how a
// chosen id ("input:N", "output:N") finds its device again, falling back to the default.
#pragma once

#include <optional>
#include <string>

#include "core/call_engine/engine/call_error.hpp"
#include "core/call_engine/platform/audio_facility.hpp"

namespace korvallin::call_engine {

// A device counts as an input (output) when it lists at least one input (output) configuration.
bool supports_input(const AudioDevice& device);
bool supports_output(const AudioDevice& device);

// The device at the id's position among the direction's devices; the default device for no id,
// a malformed id or a position past the list. Platform errors: "no input audio device" /
// "no output audio device", or the facility's text when the list cannot be read.
CallResult<AudioDevice> pick_input_device(AudioFacility& facility, const std::optional<std::string>& id);
CallResult<AudioDevice> pick_output_device(AudioFacility& facility, const std::optional<std::string>& id);

// {"inputs": [{"id", "label", "isDefault"}...], "outputs": [...]}, enumerated anew each time.
CallResult<Json> list_audio_devices(AudioFacility& facility);

}  // namespace korvallin::call_engine
