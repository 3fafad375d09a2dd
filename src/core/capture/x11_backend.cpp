// X11 capture: RandR monitors, the EWMH client list, pixels through x11::PixelGrabber.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "core/capture/capture_backend.hpp"
#include "core/capture/x11_handles.hpp"
#include "core/capture/x11_pixels.hpp"
#include "core/capture/x11_windows.hpp"

namespace korvallin::capture {
namespace {

using x11::Rect;
using x11::wait_reply;

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string no_display_text() {
  if (!env_text("WAYLAND_DISPLAY").empty()) {
    return "screen capture needs X11, and this Wayland session offers no X11 display (DISPLAY is not set)";
  }
  return "screen capture needs an X11 display, and DISPLAY is not set";
}

// The EWMH atoms of one connection; the connection itself is not owned.
class Ewmh {
 public:
  explicit Ewmh(xcb_connection_t* c) {
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &ewmh_);
    ready_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
  }
  Ewmh(const Ewmh&) = delete;
  Ewmh& operator=(const Ewmh&) = delete;
  ~Ewmh() {
    if (ready_) xcb_ewmh_connection_wipe(&ewmh_);
  }
  xcb_ewmh_connection_t* get() { return ready_ ? &ewmh_ : nullptr; }

 private:
  xcb_ewmh_connection_t ewmh_{};
  bool ready_ = false;
};

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
  const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  if (right <= left || bottom <= top) return std::nullopt;
  return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::uint32_t>(right - left),
              static_cast<std::uint32_t>(bottom - top)};
}

class X11Backend final : public CaptureBackend {
 public:
  // `screen` lies in the connection's setup data, which lives as long as the connection.
  X11Backend(x11::Connection connection, int screen_number, const xcb_screen_t* screen)
      : connection_(std::move(connection)), screen_number_(screen_number), screen_(*screen),
        ewmh_(connection_.get()), grabber_(connection_.get(), *screen), randr_monitors_(has_randr_monitors()) {}

  TextResult<std::vector<MonitorInfo>> monitors() override {
    if (!randr_monitors_) return std::vector<MonitorInfo>{whole_screen()};
    xcb_connection_t* c = connection_.get();
    auto reply = wait_reply<xcb_randr_get_monitors_reply_t>(c, xcb_randr_get_monitors(c, screen_.root, 1),
                                                            xcb_randr_get_monitors_reply);
    if (!reply) return std::unexpected(std::string("the X server did not list its monitors"));
    std::vector<MonitorInfo> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      monitors.push_back({.name = atom_name(it.data->name), .x = it.data->x, .y = it.data->y,
                          .width = it.data->width, .height = it.data->height});
    }
    return monitors;
  }

  TextResult<std::vector<WindowInfo>> windows() override {
    xcb_ewmh_connection_t* ewmh = ewmh_.get();
    if (ewmh == nullptr) return std::unexpected(std::string("the X server did not answer the EWMH atoms"));
    return x11::list_client_windows(*ewmh, screen_number_);
  }

  TextResult<Image> capture(const MonitorInfo& monitor) override {
    const auto area = intersect(root_rect(), Rect{monitor.x, monitor.y, monitor.width, monitor.height});
    if (!area) return std::unexpected(std::string("the monitor lies outside the screen"));
    return grabber_.grab(screen_.root, *area);
  }

  TextResult<Image> capture(const WindowInfo& window) override {
    const auto origin = x11::window_origin(connection_.get(), window.id, screen_.root);
    if (!origin) return std::unexpected(std::string("window not found"));
    const auto on_screen = intersect(root_rect(), Rect{origin->dst_x, origin->dst_y, window.width, window.height});
    if (!on_screen) return std::unexpected(std::string("the window lies outside the screen"));
    return grabber_.grab(window.id, Rect{on_screen->x - origin->dst_x, on_screen->y - origin->dst_y,
                                         on_screen->width, on_screen->height});
  }

 private:
  Rect root_rect() const { return Rect{0, 0, screen_.width_in_pixels, screen_.height_in_pixels}; }

  MonitorInfo whole_screen() const {
    return {.name = {}, .x = 0, .y = 0, .width = screen_.width_in_pixels, .height = screen_.height_in_pixels};
  }

  // Monitors are RandR 1.5; an older server is one screen.
  bool has_randr_monitors() {
    xcb_connection_t* c = connection_.get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (ext == nullptr || ext->present == 0) return false;
    auto version = wait_reply<xcb_randr_query_version_reply_t>(c, xcb_randr_query_version(c, 1, 5),
                                                               xcb_randr_query_version_reply);
    return version && (version->major_version > 1 || version->minor_version >= 5);
  }

  std::string atom_name(xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE) return {};
    xcb_connection_t* c = connection_.get();
    auto reply = wait_reply<xcb_get_atom_name_reply_t>(c, xcb_get_atom_name(c, atom), xcb_get_atom_name_reply);
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  }

  // Declared first so that it closes last.
  x11::Connection connection_;
  int screen_number_;
  const xcb_screen_t& screen_;
  Ewmh ewmh_;
  x11::PixelGrabber grabber_;
  bool randr_monitors_;
};

}  // namespace

TextResult<std::unique_ptr<CaptureBackend>> open_capture_backend() {
  const std::string display = env_text("DISPLAY");
  if (display.empty()) return std::unexpected(no_display_text());
  int screen_number = 0;
  x11::Connection connection(xcb_connect(display.c_str(), &screen_number));
  if (xcb_connection_has_error(connection.get()) != 0) {
    return std::unexpected(fmt::format("cannot connect to the X11 display \"{}\"", display));
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::unexpected(fmt::format("the X11 display \"{}\" has no such screen", display));
  const xcb_screen_t* screen = screens.data;
  return std::make_unique<X11Backend>(std::move(connection), screen_number, screen);
}

}  // namespace korvallin::capture
