#include "core/updates/size_headers.hpp"

#include <algorithm>
#include <limits>

namespace korvallin::updates {

std::optional<std::uint64_t> read_size_text(std::string_view text) {
  const bool ascii = std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7e);
  });
  if (!ascii) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> update_size_header(const api::HttpReply& reply) {
  const std::string* value = reply.header("X-Apk-Size-Bytes");
  if (value == nullptr) return std::nullopt;
  const auto size = read_size_text(*value);
  if (!size || *size < kMinInstallerBytes) return std::nullopt;
  return size;
}

std::optional<std::uint64_t> content_range_total(const api::HttpReply& reply) {
  const std::string* value = reply.header("Content-Range");
  if (value == nullptr) return std::nullopt;
  std::string_view text = *value;
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  text.remove_prefix(slash + 1);
  return read_size_text(text.substr(0, text.find('/')));
}

}  // namespace korvallin::updates
