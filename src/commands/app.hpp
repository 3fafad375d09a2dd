// Platform questions the page asks of the host.
#pragma once

#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_app(dispatch::Dispatcher& d);

}  // namespace korvallin::commands
