// A captured image in the planar 4:2:0 form the VP8 encoder takes. Plain value; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/capture/image.hpp"

namespace korvallin::call_engine {

struct I420Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> y;  // width x height
  std::vector<std::uint8_t> u;  // ceil(width / 2) x ceil(height / 2)
  std::vector<std::uint8_t> v;

  std::uint32_t chroma_width() const { return (width + 1) / 2; }
  std::uint32_t chroma_height() const { return (height + 1) / 2; }
};

// BT.601 limited range, as browsers read VP8.
I420Frame to_i420(const capture::Image& image);

}  // namespace korvallin::call_engine
