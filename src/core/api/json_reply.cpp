#include "core/api/json_reply.hpp"

#include "core/api/api_error.hpp"
#include "core/json/bounded_json.hpp"

namespace korvallin::api {

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

Result<nlohmann::json> parse_body(std::string_view body) {
  if (body.empty()) return nlohmann::json();
  return parse_bounded_json(body);
}

Result<nlohmann::json> read_json_response(const HttpReply& reply) {
  if (is_success(reply.status)) return parse_body(reply.body);
  auto body = parse_body(reply.body);
  return std::unexpected(api_error_from_body(reply.status, body.value_or(nlohmann::json())));
}

Result<Json> as_answer(Result<nlohmann::json> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  return Json(std::move(*reply));
}

}  // namespace korvallin::api
