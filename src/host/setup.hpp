// The setup hook: opens the stores, builds the shared services and the command dispatcher.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "shell/shell.hpp"

namespace korvallin::host {

// Sent to the page when a new or renewed sign-in could not be written to disk.
inline constexpr std::string_view kTokensUnsavedEvent = "tokens_unsaved";

// Runs once before the first command. The handler it answers owns every shared service.
Result<shell::CommandHandler> setup_app(const shell::SetupContext& ctx);

// The names of the commands the handler of `setup_app` answers, from a host set up the same way, sorted: the
// tests compare them with the names the page calls.
Result<std::vector<std::string>> app_command_names(const shell::SetupContext& ctx);

}  // namespace korvallin::host
