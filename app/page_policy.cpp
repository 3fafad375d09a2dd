#include "app/page_policy.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <openssl/rand.h>

namespace korvallin::app {
namespace {

struct NonceSlot {
  std::string_view directive;
  std::string_view placeholder;
};

constexpr std::array<NonceSlot, 2> kSlots{{{"script-src", kScriptNoncePlaceholder}, {"style-src", kStyleNoncePlaceholder}}};

std::optional<std::uint64_t> random_u64() {
  std::uint64_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) return std::nullopt;
  return value;
}

// Each occurrence gets a number of its own; answers the "'nonce-N'" sources in page order.
std::optional<std::vector<std::string>> fill_nonces(std::string& html, std::string_view placeholder) {
  std::vector<std::string> sources;
  for (auto at = html.find(placeholder); at != std::string::npos; at = html.find(placeholder, at)) {
    const auto nonce = random_u64();
    if (!nonce) return std::nullopt;
    const std::string number = std::to_string(*nonce);
    html.replace(at, placeholder.size(), number);
    at += number.size();
    sources.push_back("'nonce-" + number + "'");
  }
  return sources;
}

void append_hashes(std::vector<std::string>& sources, std::span<const CspHashSource> hashes, std::string_view directive) {
  for (const auto& hash : hashes) {
    if (hash.directive == directive) sources.emplace_back(hash.source);
  }
}

}  // namespace

std::optional<std::string> seal_page(std::string& html, ContentSecurityPolicy policy,
                                     std::span<const CspHashSource> global_hashes,
                                     std::span<const CspHashSource> page_hashes) {
  for (const auto& slot : kSlots) {
    auto sources = fill_nonces(html, slot.placeholder);
    if (!sources) return std::nullopt;
    append_hashes(*sources, global_hashes, slot.directive);
    append_hashes(*sources, page_hashes, slot.directive);
    if (!sources->empty()) policy.extend(slot.directive, *sources);
  }
  return policy.text();
}

}  // namespace korvallin::app
