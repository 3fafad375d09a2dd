#include "commands/sync.hpp"

#include "core/api/path.hpp"
#include "core/cache/snapshot.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;

// Offline, a stored session with a cached profile answers the snapshot; anything else the error.
Result<Json> offline_answer(const api::ApiClient& api, const cache::LocalStore& store, AppError network_error) {
  if (!api.has_session()) return std::unexpected(std::move(network_error));
  auto snapshot = cache::local_snapshot(store);
  if (!snapshot) return std::unexpected(snapshot.error());
  const auto profile = snapshot->find("profile");
  if (profile == snapshot->end() || profile->is_null()) return std::unexpected(std::move(network_error));
  return Json(*snapshot);
}

Result<Json> full_sync(api::ApiClient& api, cache::LocalStore& store) {
  const auto gen = store.generation();
  auto cursor = store.kv_get_text("sync_cursor");
  if (!cursor) return std::unexpected(cursor.error());
  const std::string path =
      (!*cursor || (*cursor)->empty()) ? std::string("/sync") : api::api_path("/sync?since={}", **cursor);

  auto reply = api.request(api::get(path));
  if (!reply) {
    if (reply.error().is<NetworkError>()) return offline_answer(api, store, std::move(reply.error()));
    return std::unexpected(std::move(reply.error()));
  }
  // One transaction with the cursor written last, so a failed write never skips the changes it covers.
  if (auto stored = store.store_sync_reply(gen, *reply); !stored) return std::unexpected(stored.error());
  return Json(std::move(*reply));
}

}  // namespace

void register_sync(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                   std::shared_ptr<cache::LocalStore> store) {
  d.task("full_sync", params(), [api, store]() { return full_sync(*api, *store); });
  d.inline_command("get_local_snapshot", params(), [store]() -> Result<Json> {
    auto snapshot = cache::local_snapshot(*store);
    if (!snapshot) return std::unexpected(snapshot.error());
    return Json(std::move(*snapshot));
  });
}

}  // namespace korvallin::commands
