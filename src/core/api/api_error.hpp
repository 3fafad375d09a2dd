// Server error bodies {"error": {"code", "message"}} turned into AppError::api. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace korvallin::api {

// The standard reason phrase of an HTTP status ("Bad Gateway"), or "" when it has none.
std::string_view reason_phrase(std::uint16_t status);

// With a string error.code: that code and error.message (or "error"). Otherwise code "error" and
// the status's reason phrase (or "error"); a message in such a body is not used.
AppError api_error_from_body(std::uint16_t status, const nlohmann::json& body);

}  // namespace korvallin::api
