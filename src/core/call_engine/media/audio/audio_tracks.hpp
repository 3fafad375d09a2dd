// The two ends where the audio pipeline meets the WebRTC stack: the local track it writes one
// Opus packet at a time to, and a remote track it reads Opus packets from.
// Thread rules: a track is used by the audio thread only; implementations hand over to the stack.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace korvallin::call_engine {

class LocalAudioTrack {
 public:
  virtual ~LocalAudioTrack() = default;
  // False when the stack did not take the sample.
  virtual bool write_sample(std::span<const std::uint8_t> payload, std::chrono::nanoseconds duration) = 0;
};

class RemoteAudioTrack {
 public:
  enum class Read { packet, nothing_yet, ended };
  virtual ~RemoteAudioTrack() = default;
  // The next packet if one waits, without blocking.
  virtual Read read(std::vector<std::uint8_t>& packet) = 0;
};

}  // namespace korvallin::call_engine
