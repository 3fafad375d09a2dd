#include "core/capture/jpeg_probe.hpp"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <openssl/evp.h>
#include <turbojpeg.h>

namespace korvallin::testing {

std::uint32_t DecodedJpeg::centre() const {
  const std::size_t at = (static_cast<std::size_t>(height / 2) * width + width / 2) * 3;
  return (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
}

std::optional<DecodedJpeg> decode_jpeg_data_url(const std::string& url) {
  constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
  if (!url.starts_with(kPrefix)) return std::nullopt;
  const std::string_view b64 = std::string_view(url).substr(kPrefix.size());
  std::vector<unsigned char> jpeg(b64.size());
  const int n = EVP_DecodeBlock(jpeg.data(), reinterpret_cast<const unsigned char*>(b64.data()),
                                static_cast<int>(b64.size()));
  if (n <= 0) return std::nullopt;
  std::unique_ptr<void, decltype(&tjDestroy)> tj(tjInitDecompress(), &tjDestroy);
  DecodedJpeg out;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(tj.get(), jpeg.data(), static_cast<unsigned long>(n), &out.width, &out.height, &subsampling,
                          &colourspace) != 0) {
    return std::nullopt;
  }
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  if (tjDecompress2(tj.get(), jpeg.data(), static_cast<unsigned long>(n), out.rgb.data(), out.width, 0, out.height,
                    TJPF_RGB, 0) != 0) {
    return std::nullopt;
  }
  return out;
}

bool close_colour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0}) {
    const int ca = static_cast<int>((a >> shift) & 0xff);
    const int cb = static_cast<int>((b >> shift) & 0xff);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

}  // namespace korvallin::testing
