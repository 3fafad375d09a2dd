#include "core/vpn/address_text.hpp"

#include <algorithm>
#include <cstdint>

namespace korvallin::vpn {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal without sign or leading zero, at most `max`.
bool is_number_up_to(std::string_view text, std::uint32_t max) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), is_digit)) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  std::uint32_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value <= max;
}

bool is_label(std::string_view label) {
  const auto allowed = [](char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; };
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(), allowed);
}

bool is_host_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  for (std::size_t start = 0;;) {
    const std::size_t dot = name.find('.', start);
    if (!is_label(name.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

bool is_ipv4_address(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = text.find('.');
    if ((part < 3) != (dot != std::string_view::npos)) return false;
    if (!is_number_up_to(text.substr(0, dot), 255)) return false;
    text = part < 3 ? text.substr(dot + 1) : std::string_view{};
  }
  return true;
}

bool is_ipv4_cidr(std::string_view text) {
  const std::size_t slash = text.find('/');
  return slash != std::string_view::npos && is_ipv4_address(text.substr(0, slash)) &&
         is_number_up_to(text.substr(slash + 1), 32);
}

bool is_endpoint(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view port = text.substr(colon + 1);
  return is_host_name(text.substr(0, colon)) && is_number_up_to(port, 65535) && port != "0";
}

}  // namespace korvallin::vpn
