#include "core/call_engine/media/audio/audio_devices.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace korvallin::call_engine {
namespace {

struct Direction {
  std::string_view prefix;  // "input:"
  std::string_view label;   // "Input"
  std::string_view missing;
  bool (*passes)(const AudioDevice&);
  std::optional<AudioDevice> (AudioFacility::*default_device)();
};

constexpr Direction kInput{"input:", "Input", "no input audio device", &supports_input, &AudioFacility::default_input};
constexpr Direction kOutput{"output:", "Output", "no output audio device", &supports_output, &AudioFacility::default_output};

// N of "{prefix}N": an optional "+", then digits only, fitting an unsigned machine word.
std::optional<std::size_t> position_in(const std::optional<std::string>& id, std::string_view prefix) {
  if (!id || id->size() <= prefix.size() || !id->starts_with(prefix)) return std::nullopt;
  std::string_view digits = std::string_view(*id).substr(prefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '-') return std::nullopt;
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

CallResult<AudioDevice> pick(AudioFacility& facility, const std::optional<std::string>& id, const Direction& d) {
  if (const auto n = position_in(id, d.prefix)) {
    auto devices = facility.devices();
    if (!devices) return std::unexpected(CallEngineError::platform(devices.error()));
    std::size_t seen = 0;
    for (auto& device : *devices) {
      if (!d.passes(device)) continue;
      if (seen++ == *n) return std::move(device);
    }
  }
  auto fallback = (facility.*d.default_device)();
  if (!fallback) return std::unexpected(CallEngineError::platform(std::string(d.missing)));
  return std::move(*fallback);
}

CallResult<Json> listed(AudioFacility& facility, const Direction& d) {
  const auto default_device = (facility.*d.default_device)();
  const std::optional<std::string> default_name = default_device ? default_device->name : std::nullopt;
  auto devices = facility.devices();
  if (!devices) return std::unexpected(CallEngineError::platform(devices.error()));
  Json out = Json::array();
  std::size_t n = 0;
  for (const auto& device : *devices) {
    if (!d.passes(device)) continue;
    const std::string label = device.name.value_or(fmt::format("{} {}", d.label, n));
    out.push_back(Json{{"id", fmt::format("{}{}", d.prefix, n)},
                       {"label", label},
                       {"isDefault", device.name.has_value() && default_name == label}});
    ++n;
  }
  return out;
}

}  // namespace

bool supports_input(const AudioDevice& device) { return device.input_configs && !device.input_configs->empty(); }
bool supports_output(const AudioDevice& device) { return device.output_configs && !device.output_configs->empty(); }

CallResult<AudioDevice> pick_input_device(AudioFacility& facility, const std::optional<std::string>& id) {
  return pick(facility, id, kInput);
}

CallResult<AudioDevice> pick_output_device(AudioFacility& facility, const std::optional<std::string>& id) {
  return pick(facility, id, kOutput);
}

CallResult<Json> list_audio_devices(AudioFacility& facility) {
  auto inputs = listed(facility, kInput);
  if (!inputs) return std::unexpected(inputs.error());
  auto outputs = listed(facility, kOutput);
  if (!outputs) return std::unexpected(outputs.error());
  return Json{{"inputs", std::move(*inputs)}, {"outputs", std::move(*outputs)}};
}

}  // namespace korvallin::call_engine
