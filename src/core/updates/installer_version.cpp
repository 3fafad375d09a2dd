#include "core/updates/installer_version.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace korvallin::updates {
namespace {

struct Version {
  std::vector<std::uint64_t> numbers;
  std::vector<std::string_view> pre_release;  // empty: a release
};

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find(at, from);
    parts.push_back(text.substr(from, end - from));
    if (end == std::string_view::npos) return parts;
    from = end + 1;
  }
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Version> parse(std::string_view text) {
  text = text.substr(0, text.find('+'));
  const std::size_t dash = text.find('-');
  Version version;
  for (std::string_view part : split(text.substr(0, dash), '.')) {
    auto n = number(part);
    if (!n) return std::nullopt;
    version.numbers.push_back(*n);
  }
  if (dash != std::string_view::npos) {
    version.pre_release = split(text.substr(dash + 1), '.');
    for (std::string_view id : version.pre_release) {
      if (id.empty()) return std::nullopt;
    }
  }
  return version;
}

int order(auto a, auto b) { return a < b ? -1 : a > b ? 1 : 0; }

// Numeric identifiers order numerically and before alphanumeric ones, which order as text.
int compare_identifier(std::string_view a, std::string_view b) {
  const auto na = number(a);
  const auto nb = number(b);
  if (na && nb) return order(*na, *nb);
  if (na || nb) return na ? -1 : 1;
  return order(a, b);
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto va = parse(a);
  const auto vb = parse(b);
  if (!va || !vb) return std::nullopt;
  const std::size_t n = std::max(va->numbers.size(), vb->numbers.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < va->numbers.size() ? va->numbers[i] : 0;
    const std::uint64_t y = i < vb->numbers.size() ? vb->numbers[i] : 0;
    if (x != y) return order(x, y);
  }
  // A pre-release comes before its release.
  if (va->pre_release.empty() || vb->pre_release.empty()) {
    return order(va->pre_release.empty(), vb->pre_release.empty());
  }
  const std::size_t m = std::min(va->pre_release.size(), vb->pre_release.size());
  for (std::size_t i = 0; i < m; ++i) {
    if (const int c = compare_identifier(va->pre_release[i], vb->pre_release[i]); c != 0) return c;
  }
  return order(va->pre_release.size(), vb->pre_release.size());
}

Result<void> require_newer(std::string_view offered, std::string_view running) {
  const auto compared = compare_versions(offered, running);
  if (!compared) {
    return std::unexpected(AppError::other(fmt::format("Версия обновления «{}» не распознана: обновление отменено.", offered)));
  }
  if (*compared <= 0) {
    return std::unexpected(AppError::other(
        fmt::format("Обновление {} не новее установленной версии {}: обновление отменено.", offered, running)));
  }
  return {};
}

Result<void> require_installable(const std::optional<std::string>& signed_version,
                                 const std::optional<std::string>& offered, std::string_view running) {
  if (!signed_version) {
    return std::unexpected(AppError::other("Установщик не указывает свою версию: обновление отменено."));
  }
  if (offered && *offered != *signed_version) {
    return std::unexpected(AppError::other(fmt::format(
        "Версия установщика {} не совпадает с предложенной {}: обновление отменено.", *signed_version, *offered)));
  }
  return require_newer(*signed_version, running);
}

}  // namespace korvallin::updates
