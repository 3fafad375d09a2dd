#include "app/asset_path.hpp"

#include <ranges>

namespace korvallin::app {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool has_parent_segment(std::string_view path) {
  for (const auto segment : std::views::split(path, '/')) {
    if (std::string_view(segment.begin(), segment.end()) == "..") return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      out += text[at];
      continue;
    }
    const int high = at + 2 < text.size() ? hex_value(text[at + 1]) : -1;
    const int low = high < 0 ? -1 : hex_value(text[at + 2]);
    if (low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return out;
}

std::optional<std::string> requested_key(std::string_view url_path) {
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  auto path = percent_decode(url_path);
  if (!path || path->find('\0') != std::string::npos || has_parent_segment(*path)) return std::nullopt;
  if (path->empty()) return "/index.html";
  return path->starts_with('/') ? *path : "/" + *path;
}

}  // namespace korvallin::app
