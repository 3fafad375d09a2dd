// One connection to the X11 display in $DISPLAY, with its screen's root window and a watch on its socket.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "error.hpp"

namespace korvallin::shell {

struct XcbConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

class X11Display : public std::enable_shared_from_this<X11Display> {
 public:
  // `purpose` names the feature in the error when there is no display.
  static Result<std::shared_ptr<X11Display>> connect(boost::asio::any_io_executor executor, std::string_view purpose);
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  ~X11Display();

  xcb_connection_t* get() const { return connection_.get(); }
  xcb_window_t root() const { return root_; }
  // Calls `on_readable` on the executor each time the socket has data, until the connection fails or this display
  // goes; the callback drains the events.
  void watch(std::function<void()> on_readable);

 private:
  X11Display(std::unique_ptr<xcb_connection_t, XcbConnectionCloser> connection, xcb_window_t root,
             boost::asio::any_io_executor executor);
  void wait();

  std::unique_ptr<xcb_connection_t, XcbConnectionCloser> connection_;
  xcb_window_t root_;
  boost::asio::posix::stream_descriptor socket_;
  std::function<void()> on_readable_;
};

}  // namespace korvallin::shell
