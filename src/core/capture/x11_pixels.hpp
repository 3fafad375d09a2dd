// Reads pixels of a drawable through a shared-memory segment, or GetImage when the server
// cannot share memory with us. Internal to the X11 capture backend; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <xcb/xcb.h>

#include "core/capture/image.hpp"
#include "error.hpp"

namespace korvallin::capture::x11 {

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class PixelGrabber {
 public:
  // `screen` gives the pixel format; only 32-bit true-colour pixmaps are read.
  PixelGrabber(xcb_connection_t* connection, const xcb_screen_t& screen);
  PixelGrabber(const PixelGrabber&) = delete;
  PixelGrabber& operator=(const PixelGrabber&) = delete;
  ~PixelGrabber();

  // `area` is in the drawable's coordinates and must lie inside it.
  TextResult<Image> grab(xcb_drawable_t drawable, const Rect& area);
  bool uses_shared_memory() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvallin::capture::x11
