// A private X server for tests: Xvfb on a display it picks itself, and windows the test opens.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace korvallin::testing {

// Starts a 1280x800 Xvfb and points DISPLAY at it; restores DISPLAY and ends the server when dropped.
class Xvfb {
 public:
  // `extra_args` go to Xvfb as they are ("-extension", "MIT-SHM" turns shared memory off).
  static std::unique_ptr<Xvfb> start(const std::vector<std::string>& extra_args = {});
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb();
  const std::string& display() const { return display_; }

 private:
  Xvfb(pid_t pid, std::string display, std::optional<std::string> previous)
      : pid_(pid), display_(std::move(display)), previous_(std::move(previous)) {}
  pid_t pid_;
  std::string display_;
  std::optional<std::string> previous_;
};

struct WindowSpec {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t width = 200;
  std::uint16_t height = 150;
  std::uint32_t colour = 0xff0000;  // 0xRRGGBB, filled by the server
  std::string title{};
  std::string wm_class{};  // "instance\0Class\0"
  bool mapped = true;
  bool hidden_state = false;  // _NET_WM_STATE_HIDDEN
};

// Plays the window manager's part: opens windows and publishes them in _NET_CLIENT_LIST.
class TestDesktop {
 public:
  TestDesktop();
  ~TestDesktop();
  bool ok() const;

  xcb_window_t open(const WindowSpec& spec);
  void close(xcb_window_t window);

 private:
  void publish_clients();
  xcb_atom_t atom(const char* name);
  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  std::vector<xcb_window_t> clients_;
};

}  // namespace korvallin::testing
