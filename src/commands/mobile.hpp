// The mobile bridge's commands as the application's own commands: the same rows and desktop
// bodies as the "korvallin-mobile" plugin, with failures answered as the "other" error.
#pragma once

#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_mobile(dispatch::Dispatcher& d);

}  // namespace korvallin::commands
