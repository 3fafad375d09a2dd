// The default window icon, drawn at compile time: a teal speech bubble with a white "K" on black.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvallin::app {

inline constexpr int kIconSide = 32;
// Raw RGBA pixels, rows from the top.
using WindowIcon = std::array<std::uint8_t, std::size_t{kIconSide} * kIconSide * 4>;

namespace icon_detail {

struct Point {
  double x, y;
};

constexpr bool in_bubble(Point p) {
  constexpr double left = 3, right = 29, top = 4, bottom = 23, radius = 6;
  if (p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  const double cx = p.x < left + radius ? left + radius : (p.x > right - radius ? right - radius : p.x);
  const double cy = p.y < top + radius ? top + radius : (p.y > bottom - radius ? bottom - radius : p.y);
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

constexpr double cross(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// The bubble's tail, pointing down and left.
constexpr bool in_tail(Point p) {
  constexpr Point a{8, 21}, b{15, 21}, c{6, 29};
  const double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

constexpr bool near_segment(Point p, Point a, Point b, double half_width) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey <= half_width * half_width;
}

constexpr bool in_letter(Point p) {
  constexpr double w = 1.3;
  return near_segment(p, {12, 8}, {12, 19}, w) || near_segment(p, {13, 14}, {20, 8}, w) ||
         near_segment(p, {14, 13}, {20, 19}, w);
}

}  // namespace icon_detail

constexpr WindowIcon draw_window_icon() {
  WindowIcon icon{};
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      const icon_detail::Point center{x + 0.5, y + 0.5};
      std::array<std::uint8_t, 4> rgba{0, 0, 0, 255};
      if (icon_detail::in_letter(center)) {
        rgba = {255, 255, 255, 255};
      } else if (icon_detail::in_bubble(center) || icon_detail::in_tail(center)) {
        rgba = {20, 184, 166, 255};
      }
      const auto at = static_cast<std::size_t>((y * kIconSide + x) * 4);
      for (std::size_t c = 0; c < 4; ++c) icon[at + c] = rgba[c];
    }
  }
  return icon;
}

inline constexpr WindowIcon kWindowIcon = draw_window_icon();

}  // namespace korvallin::app
