#include "core/media/media_url.hpp"

#include <array>
#include <utility>
#include <vector>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/encoding/white_space.hpp"
#include "core/media/siphash.hpp"

namespace korvallin::media {
namespace {

constexpr std::string_view kUploads = "/uploads/";

AppError not_allowed() { return AppError::other("media url is not allowed"); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}

// "." and ".." as the URL standard reads them, percent-encoded dots included.
int dot_segment(std::string_view segment) {
  const auto s = ascii_lower(segment);
  if (s == "." || s == "%2e") return 1;
  if (s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e") return 2;
  return 0;
}

std::string_view before_query(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::size_t start = 1; start <= path.size();) {
    const auto end = std::min(path.find('/', start), path.size());
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool names_another_path(std::string_view path) {
  if (path.find('\\') != std::string_view::npos) return true;
  for (auto segment : segments_of(path)) {
    if (dot_segment(segment) != 0) return true;
  }
  return false;
}

// The absolute URL as the URL standard would hold it before parsing: tabs and newlines gone,
// backslashes read as slashes, and bytes that may not stand in a URL percent-encoded.
std::string prepared(std::string_view text) {
  static constexpr std::string_view kEncoded = " \"<>`{}|^";
  std::string out;
  for (unsigned char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '\\') {
      out += '/';
    } else if (c < 0x20 || c >= 0x7F || kEncoded.find(static_cast<char>(c)) != std::string_view::npos) {
      out += fmt::format("%{:02X}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The serialised path with its dot segments resolved.
std::string resolved_path(std::string_view path) {
  std::vector<std::string_view> kept;
  const auto segments = segments_of(path);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    switch (dot_segment(segments[i])) {
      case 2:
        if (!kept.empty()) kept.pop_back();
        if (last) kept.emplace_back();
        break;
      case 1:
        if (last) kept.emplace_back();
        break;
      default: kept.push_back(segments[i]);
    }
  }
  std::string out;
  for (auto s : kept) {
    out += '/';
    out += s;
  }
  return out.empty() ? "/" : out;
}

std::string host_of(const boost::urls::url_view& u) {
  if (!u.has_authority()) return {};
  if (u.host_type() == boost::urls::host_type::ipv6) return "[" + u.host_ipv6_address().to_string() + "]";
  return ascii_lower(u.encoded_host());
}

std::string base_host(std::string_view base) {
  const auto text = prepared(base);  // the view parsed below points into it
  auto parsed = boost::urls::parse_absolute_uri(text);
  return parsed ? host_of(*parsed) : std::string();
}

// The service's own hosts, a build setting (comma-separated).
std::vector<std::string> fixed_hosts() {
  std::vector<std::string> out;
  std::string_view list = KORVALLIN_MEDIA_HOSTS;
  while (!list.empty()) {
    const auto end = std::min(list.find(','), list.size());
    if (end > 0) out.push_back(ascii_lower(list.substr(0, end)));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return out;
}

bool accepted_host(const std::string& host, const std::string& base) {
  if (!base.empty() && (host == base || (host.size() > base.size() && host.ends_with("." + base)))) return true;
  if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") return true;
  static const auto fixed = fixed_hosts();
  return !host.empty() && std::ranges::find(fixed, host) != fixed.end();
}

}  // namespace

Result<std::string> resolve_media_url(std::string_view base_url, std::string_view url) {
  const auto trimmed = encoding::trim_white_space(url);
  if (trimmed.empty()) return std::unexpected(AppError::other("empty media url"));
  std::string base(base_url);
  while (base.ends_with('/')) base.pop_back();
  if (trimmed.starts_with(kUploads)) {
    if (names_another_path(before_query(trimmed))) return std::unexpected(not_allowed());
    return base + std::string(trimmed);
  }
  const auto text = prepared(trimmed);
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed || !parsed->has_scheme()) return std::unexpected(not_allowed());
  const auto path = resolved_path(parsed->encoded_path());
  if (!path.starts_with(kUploads)) return std::unexpected(not_allowed());
  if (!accepted_host(host_of(*parsed), base_host(base))) return std::unexpected(not_allowed());
  auto out = base + path;
  if (parsed->has_query()) out += "?" + std::string(parsed->encoded_query());
  return out;
}

std::filesystem::path media_cache_path(const std::filesystem::path& cache_dir, std::string_view resolved_url) {
  std::vector<std::uint8_t> bytes(resolved_url.begin(), resolved_url.end());
  bytes.push_back(0xFF);
  const auto hash = siphash13(0, 0, bytes);
  const auto stem = before_query(resolved_url);
  const auto dot = stem.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? "bin" : stem.substr(dot + 1);
  if (extension.find_first_of("/\\") != std::string_view::npos) extension = "bin";
  return cache_dir / fmt::format("{:016x}.{}", hash, extension);
}

std::string guess_media_mime(std::string_view url_or_path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"}, {".webp", "image/webp"},
      {".gif", "image/gif"}, {".mp4", "video/mp4"}, {".m4v", "video/mp4"}, {".webm", "video/webm"},
      {".mov", "video/quicktime"}, {".mp3", "audio/mpeg"}, {".m4a", "audio/mp4"}, {".aac", "audio/aac"},
      {".ogg", "audio/ogg"}, {".opus", "audio/ogg"}}};
  // The suffixes are ASCII: lower-casing other letters cannot make or break a match.
  const auto lower = ascii_lower(before_query(url_or_path));
  for (const auto& [suffix, type] : kTypes) {
    if (lower.ends_with(suffix)) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace korvallin::media
