#include "core/call_engine/media/audio/opus_codec.hpp"

#include <algorithm>

#include <opus/opus.h>

#include "core/call_engine/media/audio/sample_convert.hpp"

namespace korvallin::call_engine {
namespace {

constexpr int kBitrate = 32000;
constexpr std::size_t kMaxPacket = 1500;

}  // namespace

void VoiceEncoder::Free::operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
void VoiceDecoder::Free::operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }

std::optional<VoiceEncoder> VoiceEncoder::create() {
  int error = OPUS_OK;
  OpusEncoder* e = opus_encoder_create(static_cast<opus_int32>(kCallRate), 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK || e == nullptr) return std::nullopt;
  VoiceEncoder encoder(e);
  if (opus_encoder_ctl(e, OPUS_SET_BITRATE(kBitrate)) != OPUS_OK || opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(1)) != OPUS_OK ||
      opus_encoder_ctl(e, OPUS_SET_DTX(0)) != OPUS_OK) {
    return std::nullopt;
  }
  return encoder;
}

std::optional<std::vector<std::uint8_t>> VoiceEncoder::encode(std::span<const std::int16_t> frame) {
  std::vector<std::uint8_t> packet(kMaxPacket);
  const opus_int32 n = opus_encode(encoder_.get(), frame.data(), static_cast<int>(frame.size()), packet.data(),
                                   static_cast<opus_int32>(packet.size()));
  if (n <= 0) return std::nullopt;
  packet.resize(static_cast<std::size_t>(n));
  return packet;
}

std::optional<VoiceDecoder> VoiceDecoder::create() {
  int error = OPUS_OK;
  OpusDecoder* d = opus_decoder_create(static_cast<opus_int32>(kCallRate), 1, &error);
  if (error != OPUS_OK || d == nullptr) return std::nullopt;
  return VoiceDecoder(d);
}

std::optional<std::span<const std::int16_t>> VoiceDecoder::decode(std::span<const std::uint8_t> packet) {
  if (packet.empty()) return std::nullopt;
  std::fill(pcm_.begin(), pcm_.end(), 0);
  const int n = opus_decode(decoder_.get(), packet.data(), static_cast<opus_int32>(packet.size()), pcm_.data(),
                            static_cast<int>(kMaxSamples), 0);
  if (n <= 0) return std::nullopt;
  return std::span<const std::int16_t>(pcm_.data(), static_cast<std::size_t>(n));
}

}  // namespace korvallin::call_engine
