// The command group "global-shortcut": system-wide key grabs on the X11 display, reported as events.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "shell/shell.hpp"

namespace korvallin::shell {

// Sent for every registered shortcut, with {"shortcut": <text as registered>, "state": "Pressed" | "Released"}.
inline constexpr std::string_view kGlobalShortcutEvent = "global-shortcut://event";

// The group's handler: register, register_all, unregister, unregister_all, is_registered.
// Connects to the display on first use; without an X11 display every command answers an error.
// All X work runs on `executor`.
Plugin global_shortcut_plugin(boost::asio::any_io_executor executor, std::shared_ptr<AppHandle> app);

}  // namespace korvallin::shell
