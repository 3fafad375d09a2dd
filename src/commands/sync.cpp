#include "commands/sync.hpp"

#include "commands/chat_frame.hpp"
#include "core/async/blocking.hpp"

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

boost::asio::awaitable<Result<Json>> full_sync(api::ApiClient& api, cache::LocalStore& store,
                                               boost::asio::any_io_executor pool) {
  const auto gen = store.generation();
  auto read_cursor = [&] { return store.kv_get_text("sync_cursor"); };
  auto cursor = co_await async::on_blocking_pool(pool, read_cursor);
  if (!cursor) co_return std::unexpected(cursor.error());
  // A held cursor that is no cursor (kept by an older build) would fail every request: ask for everything.
  const bool from_cursor = *cursor && !(*cursor)->empty() && cache::is_sync_cursor(**cursor);
  const auto request = api::get(from_cursor ? api::api_path("/sync?since={}", **cursor) : std::string("/sync"));
  auto reply = co_await api.request(request);
  if (!reply) {
    if (!reply.error().is<NetworkError>()) co_return std::unexpected(std::move(reply.error()));
    auto offline = [&] { return offline_answer(api, store, std::move(reply.error())); };
    co_return co_await async::on_blocking_pool(pool, offline);
  }
  // One transaction with the cursor written last, so a failed write never skips the changes it covers.
  auto keep = [&] { return store.store_sync_reply(gen, *reply); };
  if (auto stored = co_await async::on_blocking_pool(pool, keep); !stored) co_return std::unexpected(stored.error());
  // Asked from a cursor, the chats and messages are only those changed since: the page merges them into what it
  // holds instead of taking them for the whole list.
  if (from_cursor && reply->is_object()) (*reply)["changes_only"] = true;
  co_return Json(std::move(*reply));
}

}  // namespace

void register_sync(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                   std::shared_ptr<cache::LocalStore> store) {
  d.task("full_sync", params(), [api, store, pool = d.blocking()]() { return full_sync(*api, *store, pool); });
  d.inline_command("get_local_snapshot", params(), [store]() -> Result<dispatch::JsonText> {
    auto snapshot = cache::local_snapshot_text(*store);
    if (!snapshot) return std::unexpected(snapshot.error());
    return dispatch::JsonText{std::move(*snapshot)};
  });
}

}  // namespace korvallin::commands
