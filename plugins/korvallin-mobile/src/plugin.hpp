// The mobile bridge's command group "korvallin-mobile", registered with the shell at start-up.
#pragma once

#include "shell/shell.hpp"

namespace korvallin::mobile {

inline constexpr const char* kPluginName = "korvallin-mobile";

shell::Plugin init_mobile_plugin();

}  // namespace korvallin::mobile
