#include "commands/app.hpp"

namespace korvallin::commands {

using dispatch::params;

void register_app(dispatch::Dispatcher& d) {
  // Also the platform name sent to the server in "X-Client-Platform".
  d.inline_command("client_platform", params(), []() -> Result<Json> { return Json("desktop"); });
  d.inline_command("app_version", params(), []() -> Result<Json> { return Json(KORVALLIN_VERSION); });
}

}  // namespace korvallin::commands
