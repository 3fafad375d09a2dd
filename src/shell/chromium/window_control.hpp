// The app window through the Browser domain: centring, the minimum size, and bringing it forward.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "shell/chromium/cdp_client.hpp"

namespace korvallin::shell::chromium {

struct Size {
  int width = 0;
  int height = 0;
};
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Outer bounds that give `inner` page pixels plus the window frame, centred in the work area.
Rect centred_bounds(const Rect& work_area, Size inner, Size frame);
// The outer size after enforcing a minimum inner size; equal to `outer` when it is big enough.
Size clamp_to_minimum(Size outer, Size min_inner, Size frame);

// Runs on the CDP strand. The protocol knows no minimum size and no centring, so both are
// done here by measuring the page and setting the window's bounds.
class WindowControl {
 public:
  WindowControl(std::shared_ptr<CdpClient> cdp, std::string target_id, std::string session_id, Size inner,
                Size min_inner)
      : cdp_(std::move(cdp)),
        target_id_(std::move(target_id)),
        session_id_(std::move(session_id)),
        inner_(inner),
        min_inner_(min_inner) {}

  // Sizes the window to the configured inner size, centred in its screen's work area when asked.
  asio::awaitable<void> place(bool centre);
  // Grows the window back to the minimum inner size when it was made smaller.
  asio::awaitable<void> enforce_minimum();
  // Restores a minimised window, raises it and gives it the focus.
  asio::awaitable<void> show_and_focus();

 private:
  asio::awaitable<std::optional<json>> window();  // {windowId, bounds}

  std::shared_ptr<CdpClient> cdp_;
  std::string target_id_;
  std::string session_id_;
  Size inner_;
  Size min_inner_;
};

}  // namespace korvallin::shell::chromium
