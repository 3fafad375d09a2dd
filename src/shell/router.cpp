#include "shell/router.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace korvallin::shell {
namespace {

constexpr std::string_view kGroupPrefix = "plugin:";

struct GroupCommand {
  std::string_view group;
  std::string_view command;
};

std::optional<GroupCommand> split_group_command(std::string_view name) {
  if (!name.starts_with(kGroupPrefix)) return std::nullopt;
  name.remove_prefix(kGroupPrefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return GroupCommand{name.substr(0, bar), name.substr(bar + 1)};
}

}  // namespace

std::string not_found_text(std::string_view name) {
  return nlohmann::json(fmt::format("Command {} not found", name)).dump();
}

std::string not_allowed_text(std::string_view name) {
  return nlohmann::json(fmt::format("Command {} not allowed by ACL", name)).dump();
}

void Router::add_plugin(Plugin plugin) {
  if (find_plugin(plugin.name) != nullptr) return;
  plugins_.push_back(std::move(plugin));
}

const Plugin* Router::find_plugin(std::string_view group) const {
  const auto it = std::ranges::find(plugins_, group, &Plugin::name);
  return it == plugins_.end() ? nullptr : &*it;
}

void Router::route(std::string name, Payload payload, AnswerFn answer) const {
  if (name.starts_with(kGroupPrefix)) return route_group(std::move(name), std::move(payload), std::move(answer));
  Invocation call(name, std::move(payload), std::move(answer));
  if (app_ && app_(call)) return;
  call.reject(not_found_text(name));
}

void Router::route_group(std::string name, Payload payload, AnswerFn answer) const {
  const auto parts = split_group_command(name);
  if (!parts || !access_ || !access_(name, window_label_)) {
    Invocation refused(name, std::move(payload), std::move(answer));
    return refused.reject(not_allowed_text(name));
  }
  Invocation call(std::string(parts->command), std::move(payload), std::move(answer));
  const Plugin* plugin = find_plugin(parts->group);
  if (plugin && plugin->handle && plugin->handle(call)) return;
  call.reject(not_found_text(name));
}

}  // namespace korvallin::shell
