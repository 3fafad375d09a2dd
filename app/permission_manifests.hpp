// Permission manifests of the command groups the shell offers, and the main window's capability.
#pragma once

#include <string>
#include <vector>

namespace korvallin::app {

// "allow-<command with '-' for '_'>", allowing the command (and its camelCase twin, if any).
struct CommandPermission {
  std::string id;
  std::vector<std::string> commands;
};

struct PermissionManifest {
  std::string group;                      // "deep-link", "core:event", ...
  std::vector<CommandPermission> permissions;
  std::vector<std::string> default_set;   // permission ids, or "<group>:default" of other groups
};

// One permission (or "default" for the group's default set) granted by the capability.
struct PermissionRef {
  std::string group;
  std::string permission;
};

std::vector<PermissionManifest> shell_manifests();

// What the one capability grants to the window "main".
std::vector<PermissionRef> main_window_capability();

}  // namespace korvallin::app
