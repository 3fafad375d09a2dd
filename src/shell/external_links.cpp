#include "shell/external_links.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include <fmt/format.h>

#include "shell/ascii.hpp"
#include "core/process/spawn_detached.hpp"

namespace korvallin::shell {

bool may_open_externally(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  // Control characters and spaces never belong in a link handed to another program.
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return false;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  if (std::ranges::find(kSchemes, scheme) == kSchemes.end()) return false;
  // A web link needs a host after "//"; mailto and tel need something after the colon.
  const std::string_view rest = url.substr(colon + 1);
  if (scheme.starts_with("http")) return rest.starts_with("//") && rest.size() > 2;
  return !rest.empty();
}

Result<void> open_externally(std::string_view url) {
  if (!may_open_externally(url)) return std::unexpected(AppError::other(fmt::format("refusing to open link {}", url)));
  return spawn_detached({"xdg-open", std::string(url)});
}

}  // namespace korvallin::shell
