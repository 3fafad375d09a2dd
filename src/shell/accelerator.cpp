#include "shell/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "shell/ascii.hpp"

namespace korvallin::shell {
namespace {

std::optional<std::uint16_t> modifier(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 13> kModifiers{{
      {"shift", kModShift},
      {"control", kModControl},
      {"ctrl", kModControl},
      {"alt", kModAlt},
      {"option", kModAlt},
      {"super", kModSuper},
      {"meta", kModSuper},
      {"cmd", kModSuper},
      {"command", kModSuper},
      {"commandorcontrol", kModControl},
      {"commandorctrl", kModControl},
      {"cmdorctrl", kModControl},
      {"cmdorcontrol", kModControl},
  }};
  const auto it = std::ranges::find(kModifiers, name, &std::pair<std::string_view, std::uint16_t>::first);
  return it == kModifiers.end() ? std::nullopt : std::optional(it->second);
}

// Named keys and their X11 key symbols.
std::optional<std::uint32_t> named_key(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 44> kKeys{{
      {"space", 0x20},
      {"enter", 0xff0d},
      {"return", 0xff0d},
      {"tab", 0xff09},
      {"escape", 0xff1b},
      {"esc", 0xff1b},
      {"backspace", 0xff08},
      {"delete", 0xffff},
      {"insert", 0xff63},
      {"home", 0xff50},
      {"end", 0xff57},
      {"pageup", 0xff55},
      {"pagedown", 0xff56},
      {"left", 0xff51},
      {"up", 0xff52},
      {"right", 0xff53},
      {"down", 0xff54},
      {"arrowleft", 0xff51},
      {"arrowup", 0xff52},
      {"arrowright", 0xff53},
      {"arrowdown", 0xff54},
      {"printscreen", 0xff61},
      {"pause", 0xff13},
      {"plus", 0x2b},
      {"minus", 0x2d},
      {"equal", 0x3d},
      {"comma", 0x2c},
      {"period", 0x2e},
      {"slash", 0x2f},
      {"backslash", 0x5c},
      {"semicolon", 0x3b},
      {"quote", 0x27},
      {"backquote", 0x60},
      {"bracketleft", 0x5b},
      {"bracketright", 0x5d},
      {"mediaplaypause", 0x1008ff14},
      {"mediastop", 0x1008ff15},
      {"mediatracknext", 0x1008ff17},
      {"mediatrackprevious", 0x1008ff16},
      {"audiovolumeup", 0x1008ff13},
      {"audiovolumedown", 0x1008ff11},
      {"audiovolumemute", 0x1008ff12},
      {"numlock", 0xff7f},
      {"scrolllock", 0xff14},
  }};
  const auto it = std::ranges::find(kKeys, name, &std::pair<std::string_view, std::uint32_t>::first);
  return it == kKeys.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::uint32_t> key(std::string_view name) {
  // "KeyA" and "Digit1" are the page's KeyboardEvent.code names.
  if (name.size() == 4 && name.starts_with("key") && std::isalpha(static_cast<unsigned char>(name[3])))
    name.remove_prefix(3);
  if (name.size() == 6 && name.starts_with("digit")) name.remove_prefix(5);
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return static_cast<std::uint32_t>(name[0]);
  if (name.size() >= 2 && name[0] == 'f') {
    int number = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    if (ec == std::errc{} && end == name.data() + name.size() && number >= 1 && number <= 24)
      return 0xffbe + static_cast<std::uint32_t>(number - 1);
  }
  return named_key(name);
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  bool have_key = false;
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+', 1);  // a leading "+" is the key itself
    const std::string part = ascii_lower(rest.substr(0, plus));
    if (part.empty()) return std::unexpected(fmt::format("invalid shortcut \"{}\": empty part", text));
    if (const auto mod = modifier(part)) {
      accelerator.modifiers |= *mod;
    } else if (const auto sym = key(part == "+" ? "plus" : part); sym && !have_key) {
      accelerator.keysym = *sym;
      have_key = true;
    } else {
      return std::unexpected(fmt::format("invalid shortcut \"{}\": unknown key \"{}\"", text, rest.substr(0, plus)));
    }
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  if (!have_key) return std::unexpected(fmt::format("invalid shortcut \"{}\": no key", text));
  return accelerator;
}

}  // namespace korvallin::shell
