#include "core/capture/thumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <libyuv/scale_argb.h>
#include <stb_image_resize.h>
#include <turbojpeg.h>

#include "core/encoding/base64.hpp"

namespace korvallin::capture {
namespace {

constexpr int kJpegQuality = 72;
constexpr float kMaxWidth = 320.0F;
constexpr float kMaxHeight = 180.0F;

struct CompressorFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Compressor = std::unique_ptr<void, CompressorFree>;

struct JpegFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

std::uint32_t rounded_side(float value) {
  const float r = std::round(value);
  if (!(r > 0.0F)) return 1;
  if (r >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(r), 1);
}

int turbo_format(PixelLayout layout) { return layout == PixelLayout::bgrx ? TJPF_BGRX : TJPF_RGBX; }

}  // namespace

Size thumbnail_size(std::uint32_t width, std::uint32_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  float scale = std::min(kMaxWidth / w, kMaxHeight / h);
  if (std::isnan(kMaxWidth / w)) scale = kMaxHeight / h;
  scale = std::min(scale, 1.0F);
  return {rounded_side(w * scale), rounded_side(scale * h)};
}

struct ThumbnailEncoder::Impl {
  Compressor compressor;
  std::vector<std::uint8_t> reduced;
  std::vector<std::uint8_t> resized;
};

ThumbnailEncoder::ThumbnailEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ThumbnailEncoder::ThumbnailEncoder(ThumbnailEncoder&&) noexcept = default;
ThumbnailEncoder& ThumbnailEncoder::operator=(ThumbnailEncoder&&) noexcept = default;
ThumbnailEncoder::~ThumbnailEncoder() = default;

TextResult<ThumbnailEncoder> ThumbnailEncoder::create() {
  Compressor compressor(tjInitCompress());
  if (!compressor) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  return ThumbnailEncoder(std::make_unique<Impl>(Impl{std::move(compressor), {}, {}}));
}

TextResult<std::string> ThumbnailEncoder::data_url(const Image& image) {
  if (image.width == 0 || image.height == 0) return std::string();
  if (image.pixels.size() < std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("the image holds fewer pixels than its size"));
  }
  const Size target = thumbnail_size(image.width, image.height);
  const std::uint8_t* source = image.pixels.data();
  Size size{image.width, image.height};
  // A whole screen would cost the triangle filter tens of milliseconds a frame: an area average
  // first brings it down to twice the target, which the filter then halves.
  const Size twice{target.width * 2, target.height * 2};
  if (size.width > twice.width && size.height > twice.height) {
    impl_->reduced.resize(std::size_t{twice.width} * twice.height * 4);
    if (libyuv::ARGBScale(source, static_cast<int>(size.width * 4), static_cast<int>(size.width),
                          static_cast<int>(size.height), impl_->reduced.data(), static_cast<int>(twice.width * 4),
                          static_cast<int>(twice.width), static_cast<int>(twice.height), libyuv::kFilterBox) != 0) {
      return std::unexpected(std::string("the image could not be resized"));
    }
    source = impl_->reduced.data();
    size = twice;
  }
  if (target != size) {
    impl_->resized.resize(std::size_t{target.width} * target.height * 4);
    // The fourth byte is padding, so it is filtered like a colour and never read as alpha.
    if (stbir_resize_uint8_generic(source, static_cast<int>(size.width), static_cast<int>(size.height), 0,
                                   impl_->resized.data(), static_cast<int>(target.width),
                                   static_cast<int>(target.height), 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr) == 0) {
      return std::unexpected(std::string("the image could not be resized"));
    }
    source = impl_->resized.data();
  }
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  const int status = tjCompress2(impl_->compressor.get(), source, static_cast<int>(target.width), 0,
                                 static_cast<int>(target.height), turbo_format(image.layout), &jpeg, &jpeg_size,
                                 TJSAMP_420, kJpegQuality, TJFLAG_FASTDCT);
  std::unique_ptr<unsigned char, JpegFree> owned(jpeg);
  if (status != 0) return std::unexpected(std::string(tjGetErrorStr2(impl_->compressor.get())));
  return "data:image/jpeg;base64," + encoding::base64_encode(std::span<const std::uint8_t>(owned.get(), jpeg_size));
}

TextResult<std::string> thumbnail_data_url(const Image& image) {
  auto encoder = ThumbnailEncoder::create();
  if (!encoder) return std::unexpected(encoder.error());
  return encoder->data_url(image);
}

}  // namespace korvallin::capture
