// The audio of one call on a thread of its own: the microphone stream, converted and cut into
// 20 ms frames that go to the local track as Opus packets, and the remote tracks, decoded into
// the queue the speaker stream plays. The thread is reached only through its control channel.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/call_engine/engine/call_error.hpp"
#include "core/call_engine/media/audio/audio_tracks.hpp"
#include "core/call_engine/platform/audio_facility.hpp"

namespace korvallin::call_engine {

// The audio thread's name, as the system shows it.
inline constexpr const char* kThreadName = "call-audio";

struct AudioPipelineOptions {
  std::shared_ptr<AudioFacility> facility;
  std::shared_ptr<LocalAudioTrack> track;
  std::shared_ptr<std::atomic<bool>> mute;  // while set, microphone blocks are dropped
  std::optional<std::string> input_device_id;
  std::optional<std::string> output_device_id;
};

class AudioPipeline {
 public:
  // Starts the thread and waits until it has opened both streams; platform errors otherwise.
  static CallResult<std::unique_ptr<AudioPipeline>> start(AudioPipelineOptions options);
  // Stops the thread and waits for it: both streams are closed on return.
  ~AudioPipeline();
  AudioPipeline(const AudioPipeline&) = delete;
  AudioPipeline& operator=(const AudioPipeline&) = delete;

  // Plays a remote track from now on. Waits while 8 messages wait; false once stopped.
  bool play(std::shared_ptr<RemoteAudioTrack> track);
  // Moves the running streams to other devices (same picking and fallbacks as the start); on
  // failure the streams stay where they were.
  CallResult<void> reopen(std::optional<std::string> input_device_id, std::optional<std::string> output_device_id);
  // Asks the thread to end; the destructor waits for it.
  void stop();

  // The playback queue's length in samples (for measurements).
  std::size_t queued_playback() const;

  struct Shared;

 private:
  explicit AudioPipeline(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace korvallin::call_engine
