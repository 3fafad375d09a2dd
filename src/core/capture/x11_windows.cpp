#include "core/capture/x11_windows.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/capture/x11_handles.hpp"

namespace korvallin::capture::x11 {
namespace {

// ICCCM text properties of type STRING are Latin-1.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xc0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
    }
  }
  return out;
}

std::optional<std::string> text_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type) {
  auto reply = wait_reply<xcb_get_property_reply_t>(
      c, xcb_get_property(c, 0, window, property, type, 0, 4096), xcb_get_property_reply);
  if (!reply || reply->type != type || reply->format != 8) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::string window_title(xcb_ewmh_connection_t& ewmh, xcb_window_t window) {
  if (auto utf8 = text_property(ewmh.connection, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING)) return *utf8;
  auto legacy = text_property(ewmh.connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  return legacy ? latin1_to_utf8(*legacy) : std::string();
}

// WM_CLASS holds the instance and the class name; the class names the application.
std::string application_name(xcb_connection_t* c, xcb_window_t window) {
  auto wm_class = text_property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  if (!wm_class) return {};
  const std::string_view both(*wm_class);
  const auto split = both.find('\0');
  if (split == std::string_view::npos) return latin1_to_utf8(both);
  std::string_view class_name = both.substr(split + 1);
  if (const auto end = class_name.find('\0'); end != std::string_view::npos) class_name = class_name.substr(0, end);
  return latin1_to_utf8(class_name.empty() ? both.substr(0, split) : class_name);
}

bool has_hidden_state(xcb_ewmh_connection_t& ewmh, xcb_window_t window) {
  xcb_ewmh_get_atoms_reply_t states{};
  if (xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, window), &states, nullptr) == 0) return false;
  bool hidden = false;
  for (std::uint32_t i = 0; i < states.atoms_len; ++i) hidden = hidden || states.atoms[i] == ewmh._NET_WM_STATE_HIDDEN;
  xcb_ewmh_get_atoms_reply_wipe(&states);
  return hidden;
}

// None when the window is gone.
std::optional<WindowInfo> describe(xcb_ewmh_connection_t& ewmh, xcb_window_t window) {
  xcb_connection_t* c = ewmh.connection;
  auto geometry = wait_reply<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, window), xcb_get_geometry_reply);
  auto attributes = wait_reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, window),
                                                                  xcb_get_window_attributes_reply);
  if (!geometry || !attributes) return std::nullopt;
  return WindowInfo{
      .id = window,
      .title = window_title(ewmh, window),
      .app_name = application_name(c, window),
      .width = geometry->width,
      .height = geometry->height,
      // An iconified client is unmapped by its window manager; some only mark it hidden.
      .minimized = attributes->map_state != XCB_MAP_STATE_VIEWABLE || has_hidden_state(ewmh, window),
  };
}

}  // namespace

TextResult<std::vector<WindowInfo>> list_client_windows(xcb_ewmh_connection_t& ewmh, int screen_number) {
  xcb_ewmh_get_windows_reply_t clients{};
  if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen_number), &clients, nullptr) == 0) {
    return std::unexpected(std::string("the window manager publishes no client list"));
  }
  std::vector<WindowInfo> windows;
  for (std::uint32_t i = 0; i < clients.windows_len; ++i) {
    if (auto info = describe(ewmh, clients.windows[i])) windows.push_back(std::move(*info));
  }
  xcb_ewmh_get_windows_reply_wipe(&clients);
  return windows;
}

std::optional<xcb_translate_coordinates_reply_t> window_origin(xcb_connection_t* c, xcb_window_t window,
                                                               xcb_window_t root) {
  auto reply = wait_reply<xcb_translate_coordinates_reply_t>(c, xcb_translate_coordinates(c, window, root, 0, 0),
                                                             xcb_translate_coordinates_reply);
  if (!reply) return std::nullopt;
  return *reply;
}

}  // namespace korvallin::capture::x11
