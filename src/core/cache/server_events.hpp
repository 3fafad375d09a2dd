// The server's realtime events that change cached messages, applied to the local store in the order they
// arrive: new, edited and reacted messages, deletions, reads and send statuses. Any other event, and an
// event whose payload lacks what it needs, changes nothing.
#pragma once

#include <nlohmann/json.hpp>

#include "core/cache/local_store.hpp"
#include "error.hpp"

namespace korvallin::cache {

// `event` is the server's {"type", "payload"} envelope as it came.
Result<void> apply_server_event(LocalStore& store, const nlohmann::json& event);

}  // namespace korvallin::cache
