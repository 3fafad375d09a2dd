// The EWMH client list with each window's title, owner, size and state. Internal to the X11
// capture backend; one thread at a time.
#pragma once

#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "core/capture/capture_backend.hpp"

namespace korvallin::capture::x11 {

// Fails when the window manager publishes no client list.
TextResult<std::vector<WindowInfo>> list_client_windows(xcb_ewmh_connection_t& ewmh, int screen_number);

// Where the window's top-left corner lies on the root window; none when it is gone.
std::optional<xcb_translate_coordinates_reply_t> window_origin(xcb_connection_t* c, xcb_window_t window,
                                                               xcb_window_t root);

}  // namespace korvallin::capture::x11
