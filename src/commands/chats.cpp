#include "commands/chats.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;

constexpr std::string_view kChatListKey = "chats";

Json cached_list(std::vector<json> summaries, std::string_view flag) {
  Json answer = Json::object();
  answer["chats"] = json(std::move(summaries));
  answer[flag] = true;
  return answer;
}

// The last list reply, then each of its summaries, in one transaction.
Result<void> store_chat_list(cache::LocalStore& store, cache::StoreGeneration gen, const json& reply,
                             const std::function<void()>& on_locked) {
  return store.store_chat_list(gen, kChatListKey, reply, on_locked);
}

// Offline: the cached summaries, else the last list reply as received, else the network error.
Result<Json> offline_chat_list(const cache::LocalStore& store, AppError network_error) {
  auto summaries = store.list_chat_summaries();
  if (!summaries) return std::unexpected(summaries.error());
  if (!summaries->empty()) return cached_list(std::move(*summaries), "offline");
  auto last_reply = store.kv_get(kChatListKey);
  if (!last_reply) return std::unexpected(last_reply.error());
  if (!*last_reply) return std::unexpected(std::move(network_error));
  return Json(std::move(**last_reply));
}

OfflineAnswer offline_chat(std::string id) {
  return [id = std::move(id)](const cache::LocalStore& store, AppError network_error) -> Result<Json> {
    auto summary = store.get_chat_summary(id);
    if (!summary) return std::unexpected(summary.error());
    if (!*summary) return std::unexpected(std::move(network_error));
    return Json(std::move(**summary));
  };
}

Answer check_username(api::ApiClient& api, std::string username) {
  const auto request = get(api_path("/chats/username-available?username={}", username));
  auto reply = co_await api.request(request);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  const auto available = reply->is_object() ? reply->find("available") : reply->end();
  co_return Json(available != reply->end() && *available == true);
}

void register_chat_records(dispatch::Dispatcher& d, const std::shared_ptr<api::ApiClient>& api,
                           const std::shared_ptr<cache::LocalStore>& store) {
  d.task("list_chats", params(), [api, store, pool = d.blocking()]() {
    return exchange_storing_after(*api, store, pool, get("/chats"), store_chat_list, offline_chat_list);
  });
  d.task("get_chat", params(arg::id("id")), [api, store, pool = d.blocking()](std::string id) {
    const auto request = get(api_path("/chats/{}", id));
    return exchange(*api, *store, pool, request, {.mirror = store_chat_summary(), .offline = offline_chat(std::move(id))});
  });
  d.task("create_direct", params(arg::id("userId")), [api](std::string user_id) {
    return relay(*api, with_body(HttpMethod::post, "/chats/direct", {{"user_id", user_id}}));
  });
  d.task("create_group",
         params(arg::str("title"), arg::str("username"), arg::str("description"), arg::str("avatarUrl"),
                arg::str_list("memberIds")),
         [api](std::string title, std::string username, std::string description, std::string avatar_url,
               std::vector<std::string> member_ids) {
           return relay(*api, with_body(HttpMethod::post, "/chats/group",
                                        {{"avatar_url", avatar_url}, {"description", description},
                                         {"member_ids", member_ids}, {"title", title}, {"username", username}}));
         });
  d.task("create_secret_chat", params(arg::id("userId"), arg::str("publicKey")),
         [api](std::string user_id, std::string public_key) {
           return relay(*api, with_body(HttpMethod::post, "/chats/secret",
                                        {{"public_key", public_key}, {"user_id", user_id}}));
         });
  d.task("accept_secret_chat", params(arg::id("chatId"), arg::str("publicKey")),
         [api](std::string chat_id, std::string public_key) {
           return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/secret/accept", chat_id),
                                        {{"public_key", public_key}}));
         });
  d.task("update_chat",
         params(arg::id("id"), arg::opt_str("title"), arg::opt_str("username"), arg::opt_str("description"),
                arg::opt_str("avatarUrl"), arg::opt_bool("isPrivate"), arg::opt_str("defaultRoleId"),
                arg::opt_bool("callsEnabled")),
         [api](std::string id, std::optional<std::string> title, std::optional<std::string> username,
               std::optional<std::string> description, std::optional<std::string> avatar_url,
               std::optional<bool> is_private, std::optional<std::string> default_role_id,
               std::optional<bool> calls_enabled) {
           return relay(*api, with_body(HttpMethod::patch, api_path("/chats/{}", id),
                                        {{"avatar_url", or_null(avatar_url)},
                                         {"calls_enabled", or_null(calls_enabled)},
                                         {"default_role_id", or_null(default_role_id)},
                                         {"description", or_null(description)},
                                         {"is_private", or_null(is_private)},
                                         {"title", or_null(title)},
                                         {"username", or_null(username)}}));
         });
  d.task("delete_chat", params(arg::id("id")),
         [api](std::string id) { return acknowledge(*api, del(api_path("/chats/{}", id))); });
  d.task("join_chat", params(arg::id("id")), [api](std::string id) {
    return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/join", id), json::object()));
  });
  d.task("get_chat_settings", params(arg::id("id")),
         [api](std::string id) { return relay(*api, get(api_path("/chats/{}/settings", id))); });
  d.task("update_chat_preferences",
         params(arg::id("id"), arg::opt_bool("pinned"), arg::opt_bool("muted"), arg::opt_str("mutedUntil"),
                arg::opt_bool("archived")),
         [api, store, pool = d.blocking()](std::string id, std::optional<bool> pinned, std::optional<bool> muted,
                      std::optional<std::string> muted_until, std::optional<bool> archived) {
           const auto request = with_body(HttpMethod::patch, api_path("/chats/{}/preferences", id),
                                          {{"archived", or_null(archived)}, {"muted", or_null(muted)},
                                           {"muted_until", or_null(muted_until)}, {"pinned", or_null(pinned)}});
           return exchange(*api, *store, pool, request, {.mirror = store_chat_summary(), .offline = {}});
         });
  d.inline_command("list_chats_cached", params(), [store]() -> Result<Json> {
    auto summaries = store->list_chat_summaries();
    if (!summaries) return std::unexpected(summaries.error());
    return cached_list(std::move(*summaries), "cached");
  });
}

void register_chat_membership(dispatch::Dispatcher& d, const std::shared_ptr<api::ApiClient>& api) {
  d.task("create_channel",
         params(arg::str("title"), arg::str("username"), arg::str("avatarUrl"), arg::str("description")),
         [api](std::string title, std::string username, std::string avatar_url, std::string description) {
           return relay(*api, with_body(HttpMethod::post, "/chats/channel",
                                        {{"avatar_url", avatar_url}, {"description", description},
                                         {"title", title}, {"username", username}}));
         });
  d.task("decline_secret_chat", params(arg::id("chatId")), [api](std::string chat_id) {
    return acknowledge(*api, with_body(HttpMethod::post, api_path("/chats/{}/secret/decline", chat_id), json::object()));
  });
  d.task("get_bot_keyboard", params(arg::id("chatId")),
         [api](std::string chat_id) { return relay(*api, get(api_path("/chats/{}/bot-keyboard", chat_id))); });
  d.task("check_chat_username", params(arg::str("username")),
         [api](std::string username) { return check_username(*api, std::move(username)); });
  d.task("join_chat_by_invite", params(arg::str("token")), [api](std::string token) {
    return relay(*api, with_body(HttpMethod::post, "/chats/invites/join", {{"token", normalize_invite_token(token)}}));
  });
  d.task("leave_chat", params(arg::id("id")), [api](std::string id) {
    return acknowledge(*api, without_body(HttpMethod::post, api_path("/chats/{}/leave", id)));
  });
  d.task("hide_chat_for_me", params(arg::id("id")),
         [api](std::string id) { return acknowledge(*api, del(api_path("/chats/{}/me", id))); });
  d.task("regenerate_chat_invite", params(arg::id("id"), arg::i64("maxUses"), arg::i64("expiresIn")),
         [api](std::string id, std::int64_t max_uses, std::int64_t expires_in) {
           return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/invite", id),
                                        {{"expires_in", expires_in}, {"max_uses", max_uses}}));
         });
}

}  // namespace

void register_chats(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                    std::shared_ptr<cache::LocalStore> store) {
  register_chat_records(d, api, store);
  register_chat_membership(d, api);
}

}  // namespace korvallin::commands
