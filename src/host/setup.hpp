// The setup hook: opens the stores, builds the shared services and the command dispatcher.
#pragma once

#include "error.hpp"
#include "shell/shell.hpp"

namespace korvallin::host {

// Runs once before the first command. The handler it answers owns every shared service.
Result<shell::CommandHandler> setup_app(const shell::SetupContext& ctx);

}  // namespace korvallin::host
