#include "core/api/server_url.hpp"

#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvallin::api {
namespace {

bool is_valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(text).dump();  // the JSON writer rejects malformed UTF-8
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

std::string server_url() {
  const char* configured = std::getenv("KORVALLIN_SERVER_URL");
  if (configured != nullptr && *configured != '\0' && is_valid_utf8(configured)) return configured;
  return KORVALLIN_DEFAULT_SERVER_URL;
}

}  // namespace korvallin::api
