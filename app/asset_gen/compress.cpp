#include "app/asset_gen/compress.hpp"

#include <brotli/encode.h>

namespace korvallin::app::gen {
namespace {

// Best ratio: compression runs once per build, decompression on every request.
constexpr int kQuality = BROTLI_MAX_QUALITY;
constexpr int kWindowBits = 22;

}  // namespace

std::expected<std::string, std::string> brotli_compress(std::string_view bytes) {
  std::string stream(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = stream.size();
  const auto ok = BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                        reinterpret_cast<uint8_t*>(stream.data()));
  if (ok != BROTLI_TRUE) return std::unexpected("brotli compression failed");
  stream.resize(size);
  return stream;
}

}  // namespace korvallin::app::gen
