#include "core/call_engine/webrtc/ice_candidate_line.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace korvallin::call_engine {
namespace {

bool is_number(std::string_view text, std::uint64_t max) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value <= max;
}

bool is_address(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-';
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> normalized_candidate_line(std::string_view line) {
  if (line.starts_with("a=")) line.remove_prefix(2);
  if (line.starts_with("candidate:")) line.remove_prefix(10);
  std::vector<std::string_view> fields;
  for (std::size_t at = 0; at < line.size();) {
    const auto next = line.find(' ', at);
    const auto end = next == std::string_view::npos ? line.size() : next;
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 8 || fields[6] != "typ") return std::nullopt;
  const std::string transport = lower(fields[2]);
  const bool known_type = fields[7] == "host" || fields[7] == "srflx" || fields[7] == "prflx" || fields[7] == "relay";
  if (fields[0].size() > 32 || !is_number(fields[1], 256) || (transport != "udp" && transport != "tcp") ||
      !is_number(fields[3], 0xffffffffULL) || !is_address(fields[4]) || !is_number(fields[5], 65535) || !known_type) {
    return std::nullopt;
  }
  return "candidate:" + std::string(line);
}

}  // namespace korvallin::call_engine
