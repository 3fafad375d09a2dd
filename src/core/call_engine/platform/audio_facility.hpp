// The machine's audio as the call engine uses it: the devices, their default configurations and
// the two kinds of stream. Implementations: PulseAudio (the host) and a scripted fake (tests).
// Thread rules: the facility may be called from any thread; stream callbacks run on the
// facility's own threads and must not block.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace korvallin::call_engine {

enum class SampleFormat { i16, f32, i32, u8, u16, other };
std::string_view sample_format_name(SampleFormat format);

// A facility failure: its own text.
template <class T>
using AudioResult = std::expected<T, std::string>;

struct StreamConfig {
  std::uint16_t channels = 1;
  std::uint32_t rate = 48000;
  SampleFormat format = SampleFormat::f32;
};

// One device as the facility lists it. Configurations that cannot be read are none.
struct AudioDevice {
  std::string key;                  // the facility's own handle for it
  std::optional<std::string> name;  // none when the name cannot be read
  std::optional<std::vector<StreamConfig>> input_configs;
  std::optional<std::vector<StreamConfig>> output_configs;
};

// One block of interleaved microphone samples, in the stream's format.
using CaptureBlock = std::variant<std::span<const std::int16_t>, std::span<const float>>;
using CaptureCallback = std::function<void(CaptureBlock)>;
// Fills the interleaved float buffer the speaker asks for.
using PlaybackCallback = std::function<void(std::span<float>)>;
// A stream's error after it started, as the facility words it.
using StreamErrorCallback = std::function<void(const std::string&)>;

// A stream opened on a device; closes when dropped.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual AudioResult<void> start() = 0;
};

class AudioFacility {
 public:
  virtual ~AudioFacility() = default;
  // Every available device, inputs and outputs together, in the facility's order.
  virtual AudioResult<std::vector<AudioDevice>> devices() = 0;
  virtual std::optional<AudioDevice> default_input() = 0;
  virtual std::optional<AudioDevice> default_output() = 0;
  virtual AudioResult<StreamConfig> default_input_config(const AudioDevice& device) = 0;
  virtual AudioResult<StreamConfig> default_output_config(const AudioDevice& device) = 0;
  // Input in the configuration's format; the callback gets blocks of that format.
  virtual AudioResult<std::unique_ptr<AudioStream>> open_input(const AudioDevice& device, StreamConfig config,
                                                          CaptureCallback on_block, StreamErrorCallback on_error) = 0;
  // Output of 32-bit float values at the configuration's rate and channel count.
  virtual AudioResult<std::unique_ptr<AudioStream>> open_output(const AudioDevice& device, StreamConfig config,
                                                           PlaybackCallback fill, StreamErrorCallback on_error) = 0;
};

}  // namespace korvallin::call_engine
