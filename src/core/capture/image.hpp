// A captured image: tightly packed 8-bit pixels, four bytes each. Plain value; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace korvallin::capture {

// Byte order of one pixel in memory; the fourth byte is never read as transparency.
enum class PixelLayout { rgbx, bgrx };

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::rgbx;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom
};

}  // namespace korvallin::capture
