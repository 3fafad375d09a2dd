// What can be shared: the listing of screens and windows with previews, source ids, and one
// frame of a source. Thread rules: pure functions over a backend that the caller's thread owns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/capture/capture_backend.hpp"
#include "core/capture/thumbnail.hpp"
#include "error.hpp"

namespace korvallin::capture {

struct CaptureSource {
  std::string id;    // "screen:{position}:0" or "window:{id}:0"
  std::string kind;  // "screen" or "window"
  std::string title;
  std::string app_name;
  std::string thumbnail;  // JPEG data URL, or empty when the source could not be captured
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // {id, kind, title, appName, thumbnail, width, height}, in that order.
  Json to_json() const;
};

// Monitors (at least 64x64) first, then windows (not minimised, at least 120x80, titled).
// An enumeration that fails contributes nothing.
std::vector<CaptureSource> list_capture_sources(CaptureBackend& backend, ThumbnailEncoder& encoder);

struct ScreenSource {
  std::uint64_t position = 0;
  friend bool operator==(const ScreenSource&, const ScreenSource&) = default;
};
struct WindowSource {
  std::uint32_t id = 0;
  friend bool operator==(const WindowSource&, const WindowSource&) = default;
};
using SourceId = std::variant<ScreenSource, WindowSource>;

// "screen:{n}" or "window:{n}" after trimming; parts after the second are ignored. Errors:
// "invalid capture source id", "invalid screen index", "invalid window id", "unknown capture source kind".
TextResult<SourceId> parse_source_id(std::string_view text);

struct ScreenVideoFrame {
  std::uint32_t width = 0;  // the source's size, not the JPEG's
  std::uint32_t height = 0;
  std::string data;  // JPEG data URL, or empty when encoding failed

  // {width, height, data}, in that order.
  Json to_json() const;
};

// Looks the source up afresh: "screen not found", "window not found", or the platform's text.
TextResult<ScreenVideoFrame> capture_source_frame(CaptureBackend& backend, ThumbnailEncoder& encoder,
                                                  const SourceId& source);

}  // namespace korvallin::capture
