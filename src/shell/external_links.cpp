#include "shell/external_links.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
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

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The parameter's name percent-decoded; none when an escape is malformed.
std::optional<std::string> decoded_name(std::string_view pair) {
  const std::string_view name = pair.substr(0, pair.find('='));
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      out.push_back(name[i]);
      continue;
    }
    if (i + 2 >= name.size() || hex_digit(name[i + 1]) < 0 || hex_digit(name[i + 2]) < 0) return std::nullopt;
    out.push_back(static_cast<char>(hex_digit(name[i + 1]) * 16 + hex_digit(name[i + 2])));
    i += 2;
  }
  return out;
}

bool names_a_file(std::string_view pair) {
  const auto name = decoded_name(pair);
  return !name || ascii_lower(*name).starts_with("attach");  // a name that cannot be read cannot be cleared
}

}  // namespace

std::string without_file_parameters(std::string_view url) {
  const auto query = url.find('?');
  if (ascii_lower(url.substr(0, std::min<std::size_t>(url.size(), 7))) != "mailto:" || query == std::string_view::npos)
    return std::string(url);
  std::string out(url.substr(0, query));
  char separator = '?';
  std::string_view rest = url.substr(query + 1);
  while (true) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    if (!names_a_file(pair)) {
      out.push_back(separator);
      out.append(pair);
      separator = '&';
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

Result<void> open_externally(std::string_view url) {
  if (!may_open_externally(url)) return std::unexpected(AppError::other(fmt::format("refusing to open link {}", url)));
  return spawn_detached({"xdg-open", without_file_parameters(url)});
}

}  // namespace korvallin::shell
