#include "core/updates/update_check.hpp"

#include "core/api/path.hpp"

namespace korvallin::updates {

std::string update_check_path(std::string_view version) {
  return api::api_path("/app/update?version={}&platform={}", version, "desktop");
}

}  // namespace korvallin::updates
