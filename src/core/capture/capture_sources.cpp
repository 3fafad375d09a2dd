#include "core/capture/capture_sources.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "core/api/blank_text.hpp"

namespace korvallin::capture {
namespace {

constexpr std::uint32_t kMinMonitorSide = 64;
constexpr std::uint32_t kMinWindowWidth = 120;
constexpr std::uint32_t kMinWindowHeight = 80;

std::size_t lead_length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

// Drops Unicode White_Space from both ends.
std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::min(lead_length(static_cast<unsigned char>(text.front())), text.size());
    if (!api::is_blank(text.substr(0, n))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!api::is_blank(text.substr(start))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string preview(CaptureBackend& backend, ThumbnailEncoder& encoder, const auto& source) {
  auto image = backend.capture(source);
  if (!image) return {};
  auto url = encoder.data_url(*image);
  return url ? std::move(*url) : std::string();
}

void add_monitors(CaptureBackend& backend, ThumbnailEncoder& encoder, std::vector<CaptureSource>& out) {
  auto monitors = backend.monitors();
  if (!monitors) return;
  for (std::size_t position = 0; position < monitors->size(); ++position) {
    const MonitorInfo& m = (*monitors)[position];
    if (m.width < kMinMonitorSide || m.height < kMinMonitorSide) continue;
    const std::string_view name = trim(m.name);
    out.push_back({.id = fmt::format("screen:{}:0", position), .kind = "screen",
                   .title = name.empty() ? fmt::format("Монитор {}", position + 1) : std::string(name),
                   .app_name = "Весь экран", .thumbnail = preview(backend, encoder, m), .width = m.width,
                   .height = m.height});
  }
}

void add_windows(CaptureBackend& backend, ThumbnailEncoder& encoder, std::vector<CaptureSource>& out) {
  auto windows = backend.windows();
  if (!windows) return;
  for (const WindowInfo& w : *windows) {
    const std::string_view title = trim(w.title);
    if (w.minimized || w.width < kMinWindowWidth || w.height < kMinWindowHeight || title.empty()) continue;
    out.push_back({.id = fmt::format("window:{}:0", w.id), .kind = "window", .title = std::string(title),
                   .app_name = w.app_name, .thumbnail = preview(backend, encoder, w), .width = w.width,
                   .height = w.height});
  }
}

// Decimal digits with an optional leading "+", no overflow.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

TextResult<ScreenVideoFrame> frame_of(CaptureBackend& backend, ThumbnailEncoder& encoder, const auto& source) {
  auto image = backend.capture(source);
  if (!image) return std::unexpected(image.error());
  auto url = encoder.data_url(*image);
  return ScreenVideoFrame{source.width, source.height, url ? std::move(*url) : std::string()};
}

}  // namespace

Json CaptureSource::to_json() const {
  return Json{{"id", id},
              {"kind", kind},
              {"title", title},
              {"appName", app_name},
              {"thumbnail", thumbnail},
              {"width", width},
              {"height", height}};
}

Json ScreenVideoFrame::to_json() const { return Json{{"width", width}, {"height", height}, {"data", data}}; }

std::vector<CaptureSource> list_capture_sources(CaptureBackend& backend, ThumbnailEncoder& encoder) {
  std::vector<CaptureSource> sources;
  add_monitors(backend, encoder, sources);
  add_windows(backend, encoder, sources);
  return sources;
}

TextResult<SourceId> parse_source_id(std::string_view text) {
  text = trim(text);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::unexpected(std::string("invalid capture source id"));
  const std::string_view kind = text.substr(0, colon);
  std::string_view number = text.substr(colon + 1);
  number = number.substr(0, number.find(':'));
  if (kind == "screen") {
    auto position = parse_unsigned<std::uint64_t>(number);
    if (!position) return std::unexpected(std::string("invalid screen index"));
    return ScreenSource{*position};
  }
  if (kind == "window") {
    auto id = parse_unsigned<std::uint32_t>(number);
    if (!id) return std::unexpected(std::string("invalid window id"));
    return WindowSource{*id};
  }
  return std::unexpected(std::string("unknown capture source kind"));
}

TextResult<ScreenVideoFrame> capture_source_frame(CaptureBackend& backend, ThumbnailEncoder& encoder,
                                                  const SourceId& source) {
  if (const auto* screen = std::get_if<ScreenSource>(&source)) {
    auto monitors = backend.monitors();
    if (!monitors) return std::unexpected(monitors.error());
    if (screen->position >= monitors->size()) return std::unexpected(std::string("screen not found"));
    return frame_of(backend, encoder, (*monitors)[screen->position]);
  }
  auto windows = backend.windows();
  if (!windows) return std::unexpected(windows.error());
  const std::uint32_t id = std::get<WindowSource>(source).id;
  for (const WindowInfo& w : *windows) {
    if (w.id == id) return frame_of(backend, encoder, w);
  }
  return std::unexpected(std::string("window not found"));
}

}  // namespace korvallin::capture
