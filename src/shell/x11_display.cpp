#include "shell/x11_display.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace korvallin::shell {
namespace asio = boost::asio;

Result<std::shared_ptr<X11Display>> X11Display::connect(asio::any_io_executor executor, std::string_view purpose) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    return std::unexpected(AppError::other(fmt::format("{} need an X11 display, and none is available", purpose)));
  int screen_number = 0;
  std::unique_ptr<xcb_connection_t, XcbConnectionCloser> connection(xcb_connect(nullptr, &screen_number));
  if (xcb_connection_has_error(connection.get()) != 0)
    return std::unexpected(AppError::other(fmt::format("cannot connect to the X11 display {}", display)));
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::unexpected(AppError::other("the X11 display has no screen"));
  const xcb_window_t root = screens.data->root;
  return std::shared_ptr<X11Display>(new X11Display(std::move(connection), root, std::move(executor)));
}

X11Display::X11Display(std::unique_ptr<xcb_connection_t, XcbConnectionCloser> connection, xcb_window_t root,
                       asio::any_io_executor executor)
    : connection_(std::move(connection)),
      root_(root),
      socket_(std::move(executor), xcb_get_file_descriptor(connection_.get())) {}

X11Display::~X11Display() {
  // The descriptor is the connection's own; the connection closes it.
  socket_.release();
}

void X11Display::watch(std::function<void()> on_readable) {
  on_readable_ = std::move(on_readable);
  wait();
}

void X11Display::wait() {
  socket_.async_wait(asio::posix::stream_descriptor::wait_read, [weak = weak_from_this()](boost::system::error_code ec) {
    const auto self = weak.lock();
    if (ec || !self) return;
    self->on_readable_();
    if (xcb_connection_has_error(self->get()) == 0) self->wait();
  });
}

}  // namespace korvallin::shell
