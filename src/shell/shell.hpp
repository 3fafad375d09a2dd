// The desktop shell: window, page, IPC bridge, events, single instance, deep links.
// Everything above this header is independent of the engine that shows the page.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "shell/invocation.hpp"

namespace korvallin::shell {

// Handle of the running application. Every method may be called from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends an event with a JSON payload to the page's listeners.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Shows the main window (restoring it when minimised) and focuses it.
  virtual void show_and_focus_main() = 0;
};

// A command group reached as "plugin:<name>|<command>" after the access check.
// Its handler sees the invocation under the bare command name (without "plugin:<name>|").
struct Plugin {
  std::string name;
  CommandHandler handle;
};

struct SetupContext {
  std::filesystem::path data_dir;
  std::shared_ptr<AppHandle> app;
  bool window = false;  // the desktop window's start, not the headless runner's
};

// Runs once before the first command; answers the handler of the application's own commands.
using SetupHook = std::function<Result<CommandHandler>(const SetupContext&)>;

}  // namespace korvallin::shell
