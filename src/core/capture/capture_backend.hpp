// The screen and window capture platform: monitor and window enumeration, one image per request.
// Thread rules: one backend belongs to one thread at a time; open one per thread that captures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/image.hpp"
#include "error.hpp"

namespace korvallin::capture {

struct MonitorInfo {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowInfo {
  std::uint32_t id = 0;  // stable while the window lives
  std::string title;
  std::string app_name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool minimized = false;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // In the platform's order; the position in this list is a monitor's number.
  virtual TextResult<std::vector<MonitorInfo>> monitors() = 0;
  virtual TextResult<std::vector<WindowInfo>> windows() = 0;
  virtual TextResult<Image> capture(const MonitorInfo& monitor) = 0;
  // Only the part of the window that lies on the screen.
  virtual TextResult<Image> capture(const WindowInfo& window) = 0;
};

// The platform's backend; a plain-text error when the platform has no display to capture.
TextResult<std::unique_ptr<CaptureBackend>> open_capture_backend();

}  // namespace korvallin::capture
