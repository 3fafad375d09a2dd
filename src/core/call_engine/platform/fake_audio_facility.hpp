// An audio facility without a sound card: scripted devices, a microphone that hears a tone or
// silence in real time, and speakers that take sound in real time and record it.
// Thread rules: every method may be called from any thread, also while streams run.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/call_engine/platform/audio_facility.hpp"

namespace korvallin::call_engine {

class FakeAudioFacility final : public AudioFacility, public std::enable_shared_from_this<FakeAudioFacility> {
 public:
  // "mic" and "speaker", both the defaults, 48 kHz mono float.
  static std::shared_ptr<FakeAudioFacility> one_of_each();

  void set_devices(std::vector<AudioDevice> devices);
  // Listing fails with `text` from now on; none lists again.
  void fail_listing(std::optional<std::string> text);
  // Keys of the default devices; none: no default of that direction.
  void set_defaults(std::optional<std::string> input_key, std::optional<std::string> output_key);
  // What every microphone hears: a sine of `hz` (0: silence) at `amplitude` of full scale.
  void set_tone(double hz, double amplitude = 0.5);
  // The microphones fall silent for good (deliver no more blocks) after `frames` frames.
  void set_input_limit(std::optional<std::size_t> frames);
  // The speaker's clock against the real one: 1.001 takes sound 0.1 % faster.
  void set_output_speed(double factor);
  // The first channel of what the speakers took, the latest 10 s at most.
  std::vector<float> played() const;
  // How many values the speakers took since the start (played() holds the last of them).
  std::size_t played_total() const;
  // Keys of the devices streams were opened on, in order ("in:" or "out:" before each).
  std::vector<std::string> opened() const;
  // Streams running now.
  int running_streams() const;

  AudioResult<std::vector<AudioDevice>> devices() override;
  std::optional<AudioDevice> default_input() override;
  std::optional<AudioDevice> default_output() override;
  AudioResult<StreamConfig> default_input_config(const AudioDevice& device) override;
  AudioResult<StreamConfig> default_output_config(const AudioDevice& device) override;
  AudioResult<std::unique_ptr<AudioStream>> open_input(const AudioDevice& device, StreamConfig config,
                                                       CaptureCallback on_block, StreamErrorCallback on_error) override;
  AudioResult<std::unique_ptr<AudioStream>> open_output(const AudioDevice& device, StreamConfig config,
                                                        PlaybackCallback fill, StreamErrorCallback on_error) override;

  struct Sound {
    double hz = 440.0;
    double amplitude = 0.5;
  };
  Sound sound() const;
  // How many of `wanted` frames the microphones may still deliver.
  std::size_t take_input_budget(std::size_t wanted);
  double output_speed() const;
  void record(std::span<const float> first_channel_values);
  void stream_ended();

 private:
  std::optional<AudioDevice> find(const std::optional<std::string>& key) const;

  mutable std::mutex mu_;
  std::vector<AudioDevice> devices_;           // guarded by mu_
  std::optional<std::string> listing_error_;   // guarded by mu_
  std::optional<std::string> default_input_;   // guarded by mu_
  std::optional<std::string> default_output_;  // guarded by mu_
  Sound sound_;                                // guarded by mu_
  double output_speed_ = 1.0;                  // guarded by mu_
  std::optional<std::size_t> input_budget_;    // guarded by mu_
  std::deque<float> played_;                   // guarded by mu_
  std::size_t played_total_ = 0;               // guarded by mu_
  std::vector<std::string> opened_;            // guarded by mu_
  int running_ = 0;                            // guarded by mu_
};

}  // namespace korvallin::call_engine
