// Shortcut texts such as "CommandOrControl+Shift+K", read into X11 modifiers and a key symbol.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace korvallin::shell {

// X11 modifier bits (core protocol masks).
inline constexpr std::uint16_t kModShift = 1 << 0;
inline constexpr std::uint16_t kModControl = 1 << 2;
inline constexpr std::uint16_t kModAlt = 1 << 3;    // Mod1
inline constexpr std::uint16_t kModSuper = 1 << 6;  // Mod4

struct Accelerator {
  std::uint16_t modifiers = 0;
  std::uint32_t keysym = 0;

  bool operator==(const Accelerator&) const = default;
};

// Modifier and key names are case-insensitive; "CommandOrControl" means Control here.
// The error names what could not be read.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace korvallin::shell
