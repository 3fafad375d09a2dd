// Reading reply bodies as JSON values. Pure functions; any thread.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/api/http_transport.hpp"
#include "error.hpp"

namespace korvallin::api {

// An empty body is JSON null; otherwise exactly one JSON value (surrounding whitespace
// allowed) within the limits of parse_bounded_json, else Serialization with the reason.
Result<nlohmann::json> parse_body(std::string_view body);

// 2xx: parse_body. Any other status: api_error_from_body, with a body that is empty or not
// JSON read as null.
Result<nlohmann::json> read_json_response(const HttpReply& reply);

bool is_success(std::uint16_t status);

// A server value as a command answer (members stay in ascending key order).
Result<Json> as_answer(Result<nlohmann::json> reply);

}  // namespace korvallin::api
