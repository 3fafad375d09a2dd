// GStreamer's promises handed to Asio: the promise's reply resumes the awaiting coroutine on its
// own executor, never on the GStreamer thread that answered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <gst/gst.h>

namespace korvallin::call_engine {

struct StructureFree {
  void operator()(GstStructure* s) const { gst_structure_free(s); }
};
using OwnedStructure = std::unique_ptr<GstStructure, StructureFree>;

struct PromiseOutcome {
  bool replied = false;   // false: interrupted, expired or dropped unanswered
  OwnedStructure reply;   // a copy; none when the promise was answered without one
  // The "error" field's message, if the reply carries one.
  std::optional<std::string> error() const;
};

// Runs `emit` with a fresh promise (e.g. emitting "create-offer") and awaits its reply.
boost::asio::awaitable<PromiseOutcome> await_promise(std::function<void(GstPromise*)> emit);

}  // namespace korvallin::call_engine
