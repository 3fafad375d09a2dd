#include "commands/livekit_ws.hpp"

namespace korvallin::commands {
namespace {

using dispatch::arg::bytes;
using dispatch::arg::str;
using dispatch::arg::u32;
using dispatch::params;
using Registry = std::shared_ptr<realtime::LiveKitSocketRegistry>;

TextResult<Json> acknowledged(const TextResult<void>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json(nullptr);
}

}  // namespace

// Inline commands, so on one strand: the page does not wait for one send's answer before the next,
// and sends and closes must reach a socket's queues in the order the page made them. Each only
// queues, so none holds the strand for long.
void register_livekit_ws(dispatch::Dispatcher& d, Registry registry) {
  d.inline_command("livekit_ws_connect", params(str("url")),
                   [registry](std::string url) -> TextResult<Json> { return Json(registry->connect(std::move(url))); });
  d.inline_command("livekit_ws_send", params(u32("id"), bytes("data")),
                   [registry](std::uint32_t id, dispatch::Bytes data) { return acknowledged(registry->send(id, std::move(data))); });
  d.inline_command("livekit_ws_close", params(u32("id")),
                   [registry](std::uint32_t id) { return acknowledged(registry->close(id)); });
}

}  // namespace korvallin::commands
