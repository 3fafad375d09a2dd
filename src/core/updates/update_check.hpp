// The request path of the update check. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvallin::updates {

// "/app/update?version={}&platform=desktop", the version form-encoded ("+" stays a plus).
std::string update_check_path(std::string_view version);

}  // namespace korvallin::updates
