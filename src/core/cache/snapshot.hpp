// The offline picture of the account in the shape of a sync reply, built from the local store.
// Thread rules: as LocalStore; each read takes the store's lock by itself.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/cache/local_store.hpp"
#include "error.hpp"

namespace korvallin::cache {

// {"blocks", "chats", "contacts", "cursor", "drafts", "messages": [], "offline": true, "profile", "reads": [],
// "settings"}; cached chat summaries and draft rows win over their key-value copies.
Result<nlohmann::json> local_snapshot(const LocalStore& store);
// The same as JSON text, with the cached chat summaries written as they are stored: a big account's snapshot is
// answered without parsing and writing again every summary it holds.
Result<std::string> local_snapshot_text(const LocalStore& store);

}  // namespace korvallin::cache
