// The connection task of one effective start of the realtime link: connects, forwards
// frames, reconnects after back-off pauses, and ends once it is no longer current.
// Runs on its own strand of the given executor; spawn_link_task() may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/realtime/link_state.hpp"
#include "core/realtime/realtime_link.hpp"

namespace korvallin::realtime {

struct LinkDeps {
  RealtimeAuth auth;
  EventSink emit;
  RealtimeLimits limits;
};

void spawn_link_task(const boost::asio::any_io_executor& executor, std::shared_ptr<LinkState> state,
                     const LinkDeps& deps, std::uint64_t own_generation);

}  // namespace korvallin::realtime
