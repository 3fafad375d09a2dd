#include "core/call_engine/media/video/i420_frame.hpp"

#include <libyuv/convert.h>

namespace korvallin::call_engine {

I420Frame to_i420(const capture::Image& image) {
  I420Frame frame{.width = image.width, .height = image.height, .y = {}, .u = {}, .v = {}};
  frame.y.resize(std::size_t{frame.width} * frame.height);
  const std::size_t chroma = std::size_t{frame.chroma_width()} * frame.chroma_height();
  frame.u.resize(chroma);
  frame.v.resize(chroma);
  const auto w = static_cast<int>(image.width);
  const auto h = static_cast<int>(image.height);
  const auto cw = static_cast<int>(frame.chroma_width());
  // libyuv names pixels by their order in a little-endian word: its "ARGB" is B, G, R, A in memory.
  const auto convert = image.layout == capture::PixelLayout::bgrx ? &libyuv::ARGBToI420 : &libyuv::ABGRToI420;
  convert(image.pixels.data(), w * 4, frame.y.data(), w, frame.u.data(), cw, frame.v.data(), cw, w, h);
  return frame;
}

}  // namespace korvallin::call_engine
