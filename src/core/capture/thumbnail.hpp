// Small JPEG previews of captured images, as data URLs: at most 320x180, never enlarged, quality 72.
// Thread rules: an encoder belongs to one thread at a time; the free functions may run on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/capture/image.hpp"
#include "error.hpp"

namespace korvallin::capture {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The preview size of a w x h image (w and h non-zero): scaled by min(320/w, 180/h, 1) in
// single precision, each side rounded half away from zero and at least 1.
Size thumbnail_size(std::uint32_t width, std::uint32_t height);

// Keeps the JPEG compressor and scratch buffers between frames.
class ThumbnailEncoder {
 public:
  static TextResult<ThumbnailEncoder> create();
  ThumbnailEncoder(ThumbnailEncoder&&) noexcept;
  ThumbnailEncoder& operator=(ThumbnailEncoder&&) noexcept;
  ~ThumbnailEncoder();

  // "data:image/jpeg;base64,..."; the empty text for an image without pixels.
  TextResult<std::string> data_url(const Image& image);

 private:
  struct Impl;
  explicit ThumbnailEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// One-off form of ThumbnailEncoder::data_url.
TextResult<std::string> thumbnail_data_url(const Image& image);

}  // namespace korvallin::capture
