// libopus for the call's voice: one encoder for the microphone, one decoder per remote track,
// both 48 kHz mono.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace korvallin::call_engine {

class VoiceEncoder {
 public:
  // VoIP mode, 32 kbit/s, in-band FEC on, DTX off; none when libopus refuses.
  static std::optional<VoiceEncoder> create();
  // One Opus packet of a 20 ms frame (960 samples); none when encoding fails.
  std::optional<std::vector<std::uint8_t>> encode(std::span<const std::int16_t> frame);

 private:
  struct Free {
    void operator()(OpusEncoder* e) const;
  };
  explicit VoiceEncoder(OpusEncoder* e) : encoder_(e) {}
  std::unique_ptr<OpusEncoder, Free> encoder_;
};

class VoiceDecoder {
 public:
  static constexpr std::size_t kMaxSamples = 5760;  // 120 ms, the longest Opus frame
  static std::optional<VoiceDecoder> create();
  // The packet's samples (960 for 20 ms); none for an empty packet or one libopus refuses.
  std::optional<std::span<const std::int16_t>> decode(std::span<const std::uint8_t> packet);

 private:
  struct Free {
    void operator()(OpusDecoder* d) const;
  };
  explicit VoiceDecoder(OpusDecoder* d) : decoder_(d) {}
  std::unique_ptr<OpusDecoder, Free> decoder_;
  std::vector<std::int16_t> pcm_ = std::vector<std::int16_t>(kMaxSamples);
};

}  // namespace korvallin::call_engine
