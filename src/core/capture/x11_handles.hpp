// Owning handles for xcb connections and replies. Internal to the X11 capture backend.
#pragma once

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace korvallin::capture::x11 {

struct ConnectionClose {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionClose>;

// xcb hands out replies and errors allocated with malloc.
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, MallocFree>;

// Waits for the reply of `cookie`; empty when the server answered with an error (which is freed).
template <class T, class Cookie, class Fn>
Reply<T> wait_reply(xcb_connection_t* c, Cookie cookie, Fn reply_fn) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(reply_fn(c, cookie, &error));
  Reply<xcb_generic_error_t> owned_error(error);
  return reply;
}

}  // namespace korvallin::capture::x11
