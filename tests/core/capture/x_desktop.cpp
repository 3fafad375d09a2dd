#include "core/capture/x_desktop.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace korvallin::testing {

std::unique_ptr<Xvfb> Xvfb::start(const std::vector<std::string>& extra_args) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  const std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args{"Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Xvfb reports each display it finds taken on stderr; that is noise here.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return nullptr;
  }
  // Xvfb writes the display number it took once it accepts connections.
  std::string number;
  char ch = 0;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
  ::close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  const char* previous = std::getenv("DISPLAY");
  std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  return std::unique_ptr<Xvfb>(new Xvfb(pid, display, std::move(kept)));
}

Xvfb::~Xvfb() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  if (previous_) setenv("DISPLAY", previous_->c_str(), 1);
  else unsetenv("DISPLAY");
}

TestDesktop::TestDesktop() : c_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(c_) == 0) screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
}

TestDesktop::~TestDesktop() { xcb_disconnect(c_); }

bool TestDesktop::ok() const { return screen_ != nullptr; }

xcb_atom_t TestDesktop::atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                      nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

xcb_window_t TestDesktop::open(const WindowSpec& spec) {
  const xcb_window_t w = xcb_generate_id(c_);
  const std::uint32_t values[] = {spec.colour};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, spec.x, spec.y, spec.width, spec.height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
  if (!spec.title.empty()) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(spec.title.size()), spec.title.data());
  }
  if (!spec.wm_class.empty()) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(spec.wm_class.size()), spec.wm_class.data());
  }
  if (spec.hidden_state) {
    const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &hidden);
  }
  if (spec.mapped) xcb_map_window(c_, w);
  clients_.push_back(w);
  publish_clients();
  return w;
}

void TestDesktop::close(xcb_window_t window) {
  xcb_destroy_window(c_, window);
  clients_.erase(std::remove(clients_.begin(), clients_.end(), window), clients_.end());
  publish_clients();
}

// Ends with a round trip, so every request above has been handled when it returns.
void TestDesktop::publish_clients() {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                      static_cast<std::uint32_t>(clients_.size()), clients_.data());
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

}  // namespace korvallin::testing
