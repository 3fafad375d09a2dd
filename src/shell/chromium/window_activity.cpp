#include "shell/chromium/window_activity.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "shell/x11_display.hpp"

namespace korvallin::shell::chromium {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* value) {
  return Reply<T>(value, &std::free);
}

// Focus moves between top-level windows raise events only on the windows themselves, not on the root.
constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
// New, mapped, unmapped and reparented top-levels; _NET_ACTIVE_WINDOW of a window manager.
constexpr std::uint32_t kRootEvents =
    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;

}  // namespace

Result<std::shared_ptr<WindowActivity>> WindowActivity::start(boost::asio::any_io_executor executor, pid_t browser_pid,
                                                              Listener on_change) {
  auto display = X11Display::connect(std::move(executor), "window focus reports");
  if (!display) return std::unexpected(display.error());
  auto activity = std::make_shared<WindowActivity>(std::move(*display), browser_pid, std::move(on_change));
  activity->pid_atom_ = activity->atom("_NET_WM_PID");
  const std::uint32_t root_events = kRootEvents;
  xcb_change_window_attributes(activity->display_->get(), activity->display_->root(), XCB_CW_EVENT_MASK, &root_events);
  activity->watch_windows();
  xcb_flush(activity->display_->get());
  activity->display_->watch([weak = activity->weak_from_this()] {
    if (const auto self = weak.lock()) self->on_events();
  });
  activity->report();
  return activity;
}

WindowActivity::WindowActivity(std::shared_ptr<X11Display> display, pid_t browser_pid, Listener on_change)
    : display_(std::move(display)), browser_pid_(browser_pid), on_change_(std::move(on_change)) {}

std::uint32_t WindowActivity::atom(const char* name) {
  auto* c = display_->get();
  const auto answer =
      reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return answer ? answer->atom : std::uint32_t{XCB_ATOM_NONE};
}

// Top-levels and their children (a reparenting window manager puts the client inside its frame).
void WindowActivity::watch_windows() {
  auto* c = display_->get();
  const auto tops = reply(xcb_query_tree_reply(c, xcb_query_tree(c, display_->root()), nullptr));
  if (!tops) return;
  const xcb_window_t* top = xcb_query_tree_children(tops.get());
  for (int i = 0; i < xcb_query_tree_children_length(tops.get()); ++i) {
    xcb_change_window_attributes(c, top[i], XCB_CW_EVENT_MASK, &kWindowEvents);
    const auto inner = reply(xcb_query_tree_reply(c, xcb_query_tree(c, top[i]), nullptr));
    if (!inner) continue;
    const xcb_window_t* child = xcb_query_tree_children(inner.get());
    for (int j = 0; j < xcb_query_tree_children_length(inner.get()); ++j)
      xcb_change_window_attributes(c, child[j], XCB_CW_EVENT_MASK, &kWindowEvents);
  }
}

bool WindowActivity::owned_by_browser(std::uint32_t window) {
  auto* c = display_->get();
  const auto property = reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, pid_atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!property || xcb_get_property_value_length(property.get()) < 4) return false;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get())) ==
         static_cast<std::uint32_t>(browser_pid_);
}

bool WindowActivity::in_front() {
  auto* c = display_->get();
  const auto focus = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!focus) return false;
  xcb_window_t window = focus->focus;
  if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
    // The keyboard follows the pointer: the top-level under it has the focus.
    const auto pointer = reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, display_->root()), nullptr));
    window = pointer ? pointer->child : XCB_NONE;
  }
  // From the focused window up: the first that names a process is the client window.
  while (window != XCB_NONE && window != display_->root()) {
    if (owned_by_browser(window)) {
      const auto attributes =
          reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
      return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    window = tree ? tree->parent : XCB_NONE;
  }
  return false;
}

void WindowActivity::on_events() {
  auto* c = display_->get();
  auto event = reply(xcb_poll_for_event(c));
  while (event) {
    bool windows_changed = false;
    for (; event; event = reply(xcb_poll_for_event(c))) {
      const auto type = event->response_type & 0x7f;
      windows_changed |= type == XCB_CREATE_NOTIFY || type == XCB_REPARENT_NOTIFY || type == XCB_MAP_NOTIFY;
    }
    if (windows_changed) watch_windows();
    report();
    // The round trips above may have read events into xcb's queue, where the socket no longer shows them.
    event = reply(xcb_poll_for_queued_event(c));
  }
}

void WindowActivity::report() {
  const bool active = in_front();
  xcb_flush(display_->get());
  if (active_ == active) return;
  active_ = active;
  on_change_(active);
}

}  // namespace korvallin::shell::chromium
