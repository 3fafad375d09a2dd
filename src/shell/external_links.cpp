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

namespace {

// The fields a mail link may fill in. Any other (attach, attachment, insert, ...) may make a mail
// program read a local file into the mail it starts.
constexpr std::array<std::string_view, 5> kMailFields = {"to", "cc", "bcc", "subject", "body"};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A "%" not followed by two hex digits stands for itself.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Every byte but letters, digits and "-._~@,+" escaped, so no ";", "&", "?" or "#" of a value can
// start a parameter for a mail program that splits on them.
std::string percent_encoded(std::string_view bytes) {
  static constexpr std::string_view kKept = "-._~@,+";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte < 0x80 && std::isalnum(byte) != 0) || kKept.find(c) != std::string_view::npos;
    if (kept) out.push_back(c);
    else out += fmt::format("%{:02X}", byte);
  }
  return out;
}

std::string reencoded(std::string_view text) { return percent_encoded(percent_decoded(text)); }

}  // namespace

std::string with_mail_fields_only(std::string_view url) {
  constexpr std::size_t kScheme = std::string_view("mailto:").size();
  if (ascii_lower(url.substr(0, std::min(url.size(), kScheme))) != "mailto:") return std::string(url);
  const std::string_view rest = url.substr(kScheme);
  const auto query = rest.find('?');
  std::string out = std::string(url.substr(0, kScheme)) + reencoded(rest.substr(0, query));
  if (query == std::string_view::npos) return out;
  char separator = '?';
  for (std::string_view fields = rest.substr(query + 1);;) {
    const auto amp = fields.find('&');
    const std::string_view pair = fields.substr(0, amp);
    const auto equals = pair.find('=');
    const std::string name = ascii_lower(percent_decoded(pair.substr(0, equals)));
    if (std::ranges::find(kMailFields, name) != kMailFields.end()) {
      out += fmt::format("{}{}={}", separator, name,
                         equals == std::string_view::npos ? "" : reencoded(pair.substr(equals + 1)));
      separator = '&';
    }
    if (amp == std::string_view::npos) break;
    fields.remove_prefix(amp + 1);
  }
  return out;
}

Result<void> open_externally(std::string_view url) {
  if (!may_open_externally(url)) return std::unexpected(AppError::other(fmt::format("refusing to open link {}", url)));
  return spawn_detached({"xdg-open", with_mail_fields_only(url)});
}

}  // namespace korvallin::shell
