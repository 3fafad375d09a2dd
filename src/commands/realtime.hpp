// The page's handles on the realtime link: connect, disconnect, and its typing and presence frames.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "core/realtime/realtime_link.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// What the link reads of the session, taken from the one API client at every attempt.
realtime::RealtimeAuth realtime_auth(std::shared_ptr<api::ApiClient> api);

// Hands each server event to the local store before the page hears it, so a page that asks the store at
// once finds the change. One event at a time on `pool`, in the order they came; statuses queue behind the
// events before them.
realtime::EventSink store_first(std::shared_ptr<cache::LocalStore> store, boost::asio::any_io_executor pool,
                                realtime::EventSink emit);

// `link` and `api` must outlive the dispatcher's runtime.
void register_realtime(dispatch::Dispatcher& d, realtime::RealtimeLink& link, const api::ApiClient& api);

}  // namespace korvallin::commands
