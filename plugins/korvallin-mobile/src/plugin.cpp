#include "plugin.hpp"

namespace korvallin::mobile {

shell::Plugin init_mobile_plugin() {
  // The group's desktop answers arrive with the mobile bridge; until then no name is its own.
  return {.name = kPluginName, .handle = [](shell::Invocation&) { return false; }};
}

}  // namespace korvallin::mobile
