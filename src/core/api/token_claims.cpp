#include "core/api/token_claims.hpp"

#include <nlohmann/json.hpp>

#include "core/api/blank_text.hpp"
#include "core/api/json_member.hpp"
#include "core/json/bounded_json.hpp"
#include "core/encoding/base64.hpp"

namespace korvallin::api {

std::optional<std::string> user_id_from_access_token(std::string_view token) {
  const auto dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto payload = token.substr(dot + 1);
  payload = payload.substr(0, payload.find('.'));
  const auto bytes = encoding::base64_decode(payload, encoding::kBase64Url);
  if (!bytes || holds_raw_nul({reinterpret_cast<const char*>(bytes->data()), bytes->size()})) return std::nullopt;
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
