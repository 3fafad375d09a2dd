#include "core/api/token_claims.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/api/blank_text.hpp"
#include "core/api/json_member.hpp"

namespace korvallin::api {
namespace {

int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Unpadded base64url; trailing bits beyond the last byte must be zero.
std::optional<std::string> decode_base64url(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    const int v = base64url_value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  if ((bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> user_id_from_access_token(std::string_view token) {
  const auto dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto payload = token.substr(dot + 1);
  payload = payload.substr(0, payload.find('.'));
  const auto bytes = decode_base64url(payload);
  if (!bytes) return std::nullopt;
  const auto claims = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (claims.is_discarded()) return std::nullopt;
  const auto* uid = member(claims, "uid");
  const auto* chosen = uid != nullptr && uid->is_string() ? uid : member(claims, "sub");
  if (chosen == nullptr || !chosen->is_string()) return std::nullopt;
  auto id = chosen->get<std::string>();
  if (is_blank(id)) return std::nullopt;
  return id;
}

}  // namespace korvallin::api
