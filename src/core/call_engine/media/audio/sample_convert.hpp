// The call's sound between the devices and the codec: microphone blocks to 48 kHz mono 16-bit,
// and the queue of decoded sound that the speaker plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace korvallin::call_engine {

inline constexpr std::uint32_t kCallRate = 48000;
inline constexpr std::size_t kFrameSamples = 960;  // 20 ms at 48 kHz

// Interleaved floats of `channels` at `rate` to 48 kHz mono: channels averaged, the rate changed
// by taking the nearest earlier sample, each value clamped to [-1, 1] and scaled by 32767.
std::vector<std::int16_t> to_mono_48k(std::span<const float> samples, std::uint32_t rate, std::uint16_t channels);

// Decoded 48 kHz mono sound waiting for the speaker, mixed from every remote track: each track
// (`source`) lays its sound from its own place in the queue onwards, summed with what the other
// tracks laid there, so two people talking at once are heard at once and at their own speed.
// Holds at most 200 ms: what comes on top pushes the oldest out, so a speaker that runs slow
// never builds up delay. The sum is clipped to 16 bits as it is played.
// Thread rules: push, forget and fill may run on different threads; each takes the lock once.
class PlaybackQueue {
 public:
  static constexpr std::size_t kCapSamples = kCallRate / 5;

  void push(std::uint32_t source, std::span<const std::int16_t> samples);
  // The track ended: its place is forgotten.
  void forget(std::uint32_t source);
  // Fills an interleaved float buffer of `channels` at `rate`: linear interpolation to that rate,
  // the same value on every channel, 0.0 once the queue runs dry. Never allocates.
  void fill(std::span<float> out, std::uint32_t rate, std::uint16_t channels);
  std::size_t size() const;

 private:
  void drop_front(std::size_t count);

  mutable std::mutex mu_;
  std::deque<std::int32_t> samples_;  // guarded by mu_; the sums of every source
  // guarded by mu_; per source, how far from the front its sound is laid already
  std::vector<std::pair<std::uint32_t, std::size_t>> laid_;
  double offset_ = 0.0;  // guarded by mu_; position between the front two samples
};

}  // namespace korvallin::call_engine
