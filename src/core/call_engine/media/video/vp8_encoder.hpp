// One VP8 stream in libvpx's real-time mode: 1.5 Mbit/s, a key frame at least every 2 s of frames.
// Thread rules: one encoder belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/call_engine/media/video/i420_frame.hpp"
#include "error.hpp"

namespace korvallin::call_engine {

class Vp8Encoder {
 public:
  // `frames_per_second` sets the time base and the key-frame distance.
  static TextResult<std::unique_ptr<Vp8Encoder>> open(std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t frames_per_second);
  ~Vp8Encoder();
  Vp8Encoder(const Vp8Encoder&) = delete;
  Vp8Encoder& operator=(const Vp8Encoder&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // One compressed frame; the frame must have the encoder's size.
  TextResult<std::vector<std::uint8_t>> encode(const I420Frame& frame);

 private:
  struct Codec;
  Vp8Encoder(std::unique_ptr<Codec> codec, std::uint32_t width, std::uint32_t height);

  std::unique_ptr<Codec> codec_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::int64_t next_pts_ = 0;
};

}  // namespace korvallin::call_engine
