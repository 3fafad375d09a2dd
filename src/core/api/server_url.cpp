#include "core/api/server_url.hpp"

#include <cstdlib>

#include "core/encoding/utf8.hpp"

namespace korvallin::api {

std::string server_url() {
  const char* configured = std::getenv("KORVALLIN_SERVER_URL");
  if (configured != nullptr && *configured != '\0' && encoding::is_valid_utf8(configured)) return configured;
  return KORVALLIN_DEFAULT_SERVER_URL;
}

}  // namespace korvallin::api
