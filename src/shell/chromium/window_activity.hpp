// Whether the browser's window is in front of the user, watched on the X11 display: Chromium tells its page nothing
// of focus or minimising without a window manager that reports them, nor while a debugger emulates the focus.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "error.hpp"

namespace korvallin::shell {
class X11Display;
}

namespace korvallin::shell::chromium {

// The page's event for each change, with {"active": bool}.
inline constexpr std::string_view kWindowActivityEvent = "window_activity";

// Active: a shown (viewable) window of the browser process holds the keyboard focus. Reports each change; all work,
// the listener's calls included, runs on the executor.
class WindowActivity : public std::enable_shared_from_this<WindowActivity> {
 public:
  using Listener = std::function<void(bool active)>;

  // Fails without an X11 display; then nothing is reported and the page keeps to what it sees itself.
  static Result<std::shared_ptr<WindowActivity>> start(boost::asio::any_io_executor executor, pid_t browser_pid,
                                                       Listener on_change);

  WindowActivity(std::shared_ptr<X11Display> display, pid_t browser_pid, Listener on_change);
  // The last state reported, if any; for a page that loads again. Only on the executor.
  std::optional<bool> current() const { return active_; }

 private:
  void watch_windows();
  void on_events();
  void report();
  bool in_front();
  bool owned_by_browser(std::uint32_t window);
  std::uint32_t atom(const char* name);

  std::shared_ptr<X11Display> display_;
  pid_t browser_pid_;
  Listener on_change_;
  std::uint32_t pid_atom_ = 0;
  std::optional<bool> active_;
};

}  // namespace korvallin::shell::chromium
