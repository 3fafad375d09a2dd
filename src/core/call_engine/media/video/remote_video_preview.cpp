#include "core/call_engine/media/video/remote_video_preview.hpp"

#include <algorithm>
#include <cmath>

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include "core/encoding/base64.hpp"

namespace korvallin::call_engine {

namespace {

std::uint32_t scaled(std::uint32_t size, double factor) {
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(size * factor)));
}

}  // namespace

capture::ScreenVideoFrame preview_frame(const capture::Image& image) {
  const double factor = std::min({1.0, double(kPreviewMaxWidth) / image.width, double(kPreviewMaxHeight) / image.height});
  const std::uint32_t w = factor < 1.0 ? std::min(kPreviewMaxWidth, scaled(image.width, factor)) : image.width;
  const std::uint32_t h = factor < 1.0 ? std::min(kPreviewMaxHeight, scaled(image.height, factor)) : image.height;
  std::vector<std::uint8_t> small(std::size_t{w} * h * 4);
  // Scaling works on four-byte pixels whatever their order.
  libyuv::ARGBScale(image.pixels.data(), static_cast<int>(image.width * 4), static_cast<int>(image.width),
                    static_cast<int>(image.height), small.data(), static_cast<int>(w * 4), static_cast<int>(w),
                    static_cast<int>(h), libyuv::kFilterBox);
  if (image.layout == capture::PixelLayout::bgrx) {
    libyuv::ARGBToABGR(small.data(), static_cast<int>(w * 4), small.data(), static_cast<int>(w * 4),
                       static_cast<int>(w), static_cast<int>(h));
  }
  for (std::size_t i = 3; i < small.size(); i += 4) small[i] = 255;
  return {.width = w, .height = h, .data = encoding::base64_encode(small)};
}

Json remote_video_json(const capture::ScreenVideoFrame& frame) {
  Json json = Json::object();
  json["width"] = frame.width;
  json["height"] = frame.height;
  json["data_base64"] = frame.data;
  return json;
}

void RemoteVideoPreview::offer(const capture::Image& image, std::chrono::steady_clock::time_point now) {
  if (!mailbox_ || (last_sent_ && now - *last_sent_ < kPreviewInterval)) return;
  last_sent_ = now;
  mailbox_->put(preview_frame(image));
}

}  // namespace korvallin::call_engine
