#include "app/access_table.hpp"

#include <algorithm>

namespace korvallin::app {
namespace {

bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  if (text.empty() || (pattern.front() != '?' && pattern.front() != text.front())) return false;
  return glob_match(pattern.substr(1), text.substr(1));
}

class Resolver {
 public:
  Resolver(const std::vector<PermissionManifest>& manifests, CommandGrant grant,
           std::map<std::string, std::vector<CommandGrant>, std::less<>>& allowed)
      : manifests_(manifests), grant_(std::move(grant)), allowed_(allowed) {}

  void grant(std::string_view group, std::string_view permission) {
    const auto manifest = std::ranges::find(manifests_, group, &PermissionManifest::group);
    if (manifest == manifests_.end()) return;
    if (permission == "default") return grant_set(*manifest);
    const auto found = std::ranges::find(manifest->permissions, permission, &CommandPermission::id);
    if (found == manifest->permissions.end()) return;
    for (const auto& command : found->commands) allowed_[qualified_name(group, command)].push_back(grant_);
  }

 private:
  // An entry "<group>:<permission>" names another group's permission or set.
  void grant_set(const PermissionManifest& manifest) {
    for (const std::string_view entry : manifest.default_set) {
      const auto colon = entry.rfind(':');
      if (colon == std::string_view::npos) {
        grant(manifest.group, entry);
      } else {
        grant(entry.substr(0, colon), entry.substr(colon + 1));
      }
    }
  }

  const std::vector<PermissionManifest>& manifests_;
  CommandGrant grant_;
  std::map<std::string, std::vector<CommandGrant>, std::less<>>& allowed_;
};

}  // namespace

std::string qualified_name(std::string_view group, std::string_view command) {
  if (group.starts_with("core:")) group.remove_prefix(5);
  return "plugin:" + std::string(group) + "|" + std::string(command);
}

AccessTable AccessTable::resolve(const std::vector<PermissionManifest>& manifests,
                                 const std::vector<PermissionRef>& grants,
                                 const std::vector<std::string>& window_patterns) {
  AccessTable table;
  Resolver resolver(manifests, CommandGrant{window_patterns}, table.allowed_);
  for (const auto& ref : grants) resolver.grant(ref.group, ref.permission);
  return table;
}

bool AccessTable::allows(std::string_view qualified, std::string_view window_label) const {
  const auto entry = allowed_.find(qualified);
  if (entry == allowed_.end()) return false;
  return std::ranges::any_of(entry->second, [&](const CommandGrant& grant) {
    return std::ranges::any_of(grant.window_patterns,
                               [&](const std::string& pattern) { return glob_match(pattern, window_label); });
  });
}

std::vector<std::string_view> AccessTable::allowed_names() const {
  std::vector<std::string_view> names;
  for (const auto& [name, grants] : allowed_) names.push_back(name);
  return names;
}

}  // namespace korvallin::app
