#include "core/realtime/realtime_link.hpp"

#include "core/realtime/link_state.hpp"
#include "core/realtime/link_task.hpp"

namespace korvallin::realtime {

struct RealtimeLink::Impl {
  boost::asio::any_io_executor executor;
  LinkDeps deps;
  std::shared_ptr<LinkState> state = std::make_shared<LinkState>();
};

RealtimeLink::RealtimeLink(RealtimeOptions options)
    : impl_(std::make_unique<Impl>(Impl{
          .executor = std::move(options.executor),
          .deps = {.auth = std::move(options.auth), .emit = std::move(options.emit), .limits = options.limits},
      })) {}

// Tasks hold the shared parts, not the link: stopping is enough for them to end.
RealtimeLink::~RealtimeLink() { impl_->state->halt(); }

void RealtimeLink::start() {
  if (auto own = impl_->state->begin()) spawn_link_task(impl_->executor, impl_->state, impl_->deps, *own);
}

void RealtimeLink::stop() { impl_->state->halt(); }

Result<void> RealtimeLink::send(std::string_view event_type, const nlohmann::json& payload) {
  // nlohmann::json orders members by key, which gives the wire order "payload", "type".
  const nlohmann::json frame = {{"payload", payload}, {"type", event_type}};
  return impl_->state->send(frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace korvallin::realtime
