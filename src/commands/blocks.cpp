#include "commands/blocks.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;

Result<void> store_user(cache::LocalStore& store, cache::StoreGeneration gen, const json& reply) {
  return store.upsert_user(gen, reply);
}

}  // namespace

void register_blocks(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                     std::shared_ptr<cache::LocalStore> store) {
  d.task("list_blocks", params(), [api]() { return relay(*api, get("/blocks")); });
  d.task("block_user", params(arg::str("userId"), arg::str("blockType")),
         [api](std::string user_id, std::string block_type) {
           return relay(*api, with_body(HttpMethod::post, "/blocks", {{"user_id", user_id}, {"block_type", block_type}}));
         });
  d.task("unblock_user", params(arg::str("userId")), [api](std::string user_id) {
    return relay(*api, del(api_path("/blocks/{}", user_id)));
  });
  d.task("get_user_profile", params(arg::str("userId")), [api, store, pool = d.blocking()](std::string user_id) {
    return exchange(*api, *store, pool, get(api_path("/users/{}/profile", user_id)), {.mirror = store_user, .offline = {}});
  });
  // Only the store is read: no request, so it answers at once and offline alike.
  d.task("get_cached_user_appearance", params(arg::str("userId")), [store](std::string user_id) -> Result<Json> {
    if (user_id.empty()) return Json();
    auto user = store->get_cached_user(user_id);
    if (!user) return std::unexpected(user.error());
    return *user ? Json(std::move(**user)) : Json();
  });
}

}  // namespace korvallin::commands
