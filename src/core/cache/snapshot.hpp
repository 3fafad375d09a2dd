// The offline picture of the account in the shape of a sync reply, built from the local store.
// Thread rules: as LocalStore; each read takes the store's lock by itself.
#pragma once

#include <nlohmann/json.hpp>

#include "core/cache/local_store.hpp"
#include "error.hpp"

namespace korvallin::cache {

// {"blocks", "chats", "contacts", "cursor", "drafts", "messages": [], "offline": true, "profile", "reads": [],
// "settings"}; cached chat summaries and draft rows win over their key-value copies.
Result<nlohmann::json> local_snapshot(const LocalStore& store);

}  // namespace korvallin::cache
