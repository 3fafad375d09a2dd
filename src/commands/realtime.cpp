#include "commands/realtime.hpp"

#include <cstdio>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "core/cache/server_events.hpp"

namespace korvallin::commands {

using dispatch::params;
namespace arg = dispatch::arg;

namespace {

// Through the client's one renewal gate, so the link and a REST call that met the same pair
// never spend one rotating refresh token twice.
boost::asio::awaitable<Result<void>> renew_refused(std::shared_ptr<api::ApiClient> api, std::string refused) {
  const auto current = api->access_with_epoch();
  if (current.first != refused) co_return Result<void>{};  // renewed or signed out meanwhile
  co_return co_await api->renew(current.second);
}

}  // namespace

realtime::RealtimeAuth realtime_auth(std::shared_ptr<api::ApiClient> api) {
  return {
      .base_url = [api] { return api->base_url(); },
      .access_token = [api] { return api->access_token(); },
      .renew = [api](const std::string& refused) { return renew_refused(api, refused); },
  };
}

realtime::EventSink store_first(std::shared_ptr<cache::LocalStore> store, boost::asio::any_io_executor pool,
                                realtime::EventSink emit) {
  auto queue = boost::asio::make_strand(std::move(pool));
  return [store = std::move(store), queue, emit = std::move(emit)](std::string_view event,
                                                                   const nlohmann::json& payload) {
    boost::asio::post(queue, [store, emit, event = std::string(event), payload] {
      if (event == realtime::kFrameEvent) {
        // The page hears the event all the same; the next sync mends what the store missed.
        if (auto applied = cache::apply_server_event(*store, payload); !applied) {
          std::fprintf(stderr, "realtime: event not applied to the cache: %s\n", applied.error().display().c_str());
        }
      }
      emit(event, payload);
    });
  };
}

// All three are inline: they only flip the link's state or queue a frame, never wait on the network.
void register_realtime(dispatch::Dispatcher& d, realtime::RealtimeLink& link, const api::ApiClient& api) {
  d.inline_command("connect_realtime", params(), [&link, &api]() -> Result<Json> {
    // Without a session there is nothing to connect with; that is no error.
    if (api.has_session()) link.start();
    return Json(nullptr);
  });
  d.inline_command("disconnect_realtime", params(), [&link]() -> Result<Json> {
    link.stop();
    return Json(nullptr);
  });
  d.inline_command("ws_send", params(arg::str("eventType"), arg::value("payload")),
                   [&link](std::string event_type, nlohmann::json payload) -> Result<Json> {
                     auto sent = link.send(event_type, payload);
                     if (!sent) return std::unexpected(sent.error());
                     return Json(nullptr);
                   });
}

}  // namespace korvallin::commands
