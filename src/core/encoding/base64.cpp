#include "core/encoding/base64.hpp"

#include <array>

namespace korvallin::encoding {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Reverse = std::array<std::int8_t, 256>;

constexpr Reverse make_reverse(std::string_view alphabet) {
  Reverse table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr Reverse kStandardReverse = make_reverse(kStandard);
constexpr Reverse kUrlSafeReverse = make_reverse(kUrlSafe);

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Form form) {
  const std::string_view alphabet = form.alphabet == Base64Alphabet::kStandard ? kStandard : kUrlSafe;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += alphabet[n >> 18];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t n = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
  out += alphabet[n >> 18];
  out += alphabet[(n >> 12) & 63];
  if (rest == 2) out += alphabet[(n >> 6) & 63];
  if (form.padding == Base64Padding::kPadded) out.append(3 - rest, '=');
  return out;
}

std::string base64_encode(std::string_view bytes, Base64Form form) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), form);
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text, Base64Form form) {
  if (form.padding == Base64Padding::kPadded) {
    if (text.size() % 4 != 0) return std::unexpected("length is not a multiple of 4");
    if (text.ends_with("=="))
      text.remove_suffix(2);
    else if (text.ends_with('='))
      text.remove_suffix(1);
  }
  if (text.size() % 4 == 1) return std::unexpected("truncated input");
  const Reverse& reverse = form.alphabet == Base64Alphabet::kStandard ? kStandardReverse : kUrlSafeReverse;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int v = reverse[static_cast<unsigned char>(c)];
    if (v < 0) return std::unexpected(c == '=' ? "misplaced padding" : "invalid character");
    bits = (bits << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
    }
  }
  if ((bits & ((1u << held) - 1)) != 0) return std::unexpected("non-canonical trailing bits");
  return out;
}

}  // namespace korvallin::encoding
