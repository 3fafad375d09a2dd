#include "commands/livekit_ws.hpp"

#include <boost/asio/awaitable.hpp>

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using dispatch::arg::bytes;
using dispatch::arg::str;
using dispatch::arg::u32;
using dispatch::params;
using Registry = std::shared_ptr<realtime::LiveKitSocketRegistry>;

// Named coroutines rather than lambdas: the body's captures must not dangle across suspension.
asio::awaitable<TextResult<Json>> connect(Registry registry, std::string url) {
  co_return Json(registry->connect(std::move(url)));
}

TextResult<Json> acknowledged(const TextResult<void>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json(nullptr);
}

asio::awaitable<TextResult<Json>> send(Registry registry, std::uint32_t id, dispatch::Bytes data) {
  co_return acknowledged(registry->send(id, std::move(data)));
}

asio::awaitable<TextResult<Json>> close(Registry registry, std::uint32_t id) {
  co_return acknowledged(registry->close(id));
}

}  // namespace

void register_livekit_ws(dispatch::Dispatcher& d, Registry registry) {
  d.task("livekit_ws_connect", params(str("url")),
         [registry](std::string url) { return connect(registry, std::move(url)); });
  d.task("livekit_ws_send", params(u32("id"), bytes("data")),
         [registry](std::uint32_t id, dispatch::Bytes data) { return send(registry, id, std::move(data)); });
  d.task("livekit_ws_close", params(u32("id")), [registry](std::uint32_t id) { return close(registry, id); });
}

}  // namespace korvallin::commands
