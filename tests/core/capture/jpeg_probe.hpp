// Reads back the JPEG data URLs the capture code makes, for checks on size and colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvallin::testing {

struct DecodedJpeg {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  // 0xRRGGBB of the pixel in the middle.
  std::uint32_t centre() const;
};

// None unless `url` is "data:image/jpeg;base64," followed by a JPEG.
std::optional<DecodedJpeg> decode_jpeg_data_url(const std::string& url);

// Whether two 0xRRGGBB colours differ by at most `tolerance` in every channel (JPEG is lossy).
bool close_colour(std::uint32_t a, std::uint32_t b, int tolerance = 24);

}  // namespace korvallin::testing
