// Routes one page call to the application's handler or to a command group, with the access check.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.hpp"
#include "shell/shell.hpp"

namespace korvallin::shell {

// Whether the window may call a qualified group command ("plugin:<group>|<cmd>").
using AccessCheck = std::function<bool(std::string_view qualified_name, std::string_view window_label)>;

// Not thread-safe to build; after set-up `route` may be called from any thread.
class Router {
 public:
  Router(AccessCheck access, std::string window_label)
      : access_(std::move(access)), window_label_(std::move(window_label)) {}

  // Groups keep their registration order; a later group of the same name is ignored.
  void add_plugin(Plugin plugin);
  void set_app_handler(CommandHandler handler) { app_ = std::move(handler); }

  // Answers `answer` exactly once: by the handler that takes the call, or with the
  // "not allowed by ACL" / "not found" refusal texts.
  void route(std::string name, Payload payload, AnswerFn answer) const;

 private:
  const Plugin* find_plugin(std::string_view group) const;
  void route_group(std::string name, Payload payload, AnswerFn answer) const;

  AccessCheck access_;
  std::string window_label_;
  std::vector<Plugin> plugins_;
  CommandHandler app_;
};

// The refusal answers, as JSON string texts.
std::string not_found_text(std::string_view name);
std::string not_allowed_text(std::string_view name);

}  // namespace korvallin::shell
