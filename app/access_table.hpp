// Which command-group commands a window may invoke, resolved from the manifests and the capability.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/permission_manifests.hpp"

namespace korvallin::app {

// Grants come from the application's own pages only; the shell refuses other origins earlier.
struct CommandGrant {
  std::vector<std::string> window_patterns;  // globs: '*' any run of characters, '?' one
};

// Read-only after construction; `allows` may be called from any thread.
class AccessTable {
 public:
  // Expands each reference (sets recursively) and grants every command it allows to the windows.
  static AccessTable resolve(const std::vector<PermissionManifest>& manifests, const std::vector<PermissionRef>& grants,
                             const std::vector<std::string>& window_patterns);

  // "plugin:<group>|<command>" has a grant whose window pattern matches the label.
  bool allows(std::string_view qualified_name, std::string_view window_label) const;

  std::vector<std::string_view> allowed_names() const;

 private:
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_;
};

// "plugin:" + group without a leading "core:" + "|" + command.
std::string qualified_name(std::string_view group, std::string_view command);

}  // namespace korvallin::app
