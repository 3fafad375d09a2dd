#include "commands/messages.hpp"

#include "commands/chat_frame.hpp"
#include "core/async/blocking.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;

constexpr std::uint32_t kOfflinePage = 50;
constexpr std::string_view kSent = "sent";

OfflineAnswer offline_page(std::string chat_id, std::optional<std::string> before, std::uint32_t page_size) {
  return [=](const cache::LocalStore& store, AppError network_error) -> Result<Json> {
    auto page = store.list_cached_messages(chat_id, before, page_size);
    if (!page) return std::unexpected(page.error());
    if (page->empty()) return std::unexpected(std::move(network_error));
    Json answer = Json::object();
    answer["messages"] = json(std::move(*page));
    answer["offline"] = true;
    return answer;
  };
}

// A message the server no longer knows is gone all the same.
bool already_gone(const AppError& error) {
  const auto* failure = error.get<ApiFailure>();
  return failure != nullptr && (failure->status == 404 || failure->code == "not_found");
}

Answer delete_message(api::ApiClient& api, cache::LocalStore& store, boost::asio::any_io_executor pool,
                      std::string id) {
  const auto gen = store.generation();
  const auto request = del(api_path("/messages/{}", id));
  auto reply = co_await api.request(request);
  if (!reply && !already_gone(reply.error())) co_return std::unexpected(std::move(reply.error()));
  // The server's deletion stands either way; a failed local write is mended by the realtime event or
  // the next sync, and the page has already removed the message.
  auto forget = [&] { return store.forget_message(gen, "", id); };
  (void)co_await async::on_blocking_pool(pool, forget);
  co_return Json();
}

void register_history_and_sending(dispatch::Dispatcher& d, const std::shared_ptr<api::ApiClient>& api,
                                  const std::shared_ptr<cache::LocalStore>& store) {
  d.task("list_messages", params(arg::id("chatId"), arg::opt_str("before"), arg::opt_u32("limit")),
         [api, store, pool = d.blocking()](std::string chat_id, std::optional<std::string> before, std::optional<std::uint32_t> limit) {
           const auto request = get(paged_path(api_path("/chats/{}/messages", chat_id), before, limit));
           return exchange(*api, *store, pool, request,
                           {.mirror = store_message_list(std::nullopt),
                            .offline = offline_page(std::move(chat_id), std::move(before), limit.value_or(kOfflinePage))});
         });
  d.task("send_message",
         params(arg::id("chatId"), arg::str("text"), arg::opt_str("replyToId"), arg::opt_str("clientLocalId")),
         [api, store, pool = d.blocking()](std::string chat_id, std::string text, std::optional<std::string> reply_to_id,
                      std::optional<std::string> client_local_id) {
           const auto request = with_body(HttpMethod::post, api_path("/chats/{}/messages", chat_id),
                                          {{"client_local_id", or_null(client_local_id)},
                                           {"reply_to_id", or_null(reply_to_id)},
                                           {"text", text}});
           return exchange(*api, *store, pool, request, {.mirror = apply_message_reply(true, kSent), .offline = {}});
         });
  d.task("create_poll",
         params(arg::id("chatId"), arg::str("question"), arg::str_list("options"), arg::opt_i32("maxVotesPerUser"),
                arg::opt_i64("durationSeconds")),
         [api, store, pool = d.blocking()](std::string chat_id, std::string question, std::vector<std::string> options,
                      std::optional<std::int32_t> max_votes, std::optional<std::int64_t> duration) {
           const auto request = with_body(HttpMethod::post, api_path("/chats/{}/polls", chat_id),
                                          {{"duration_seconds", duration.value_or(0)},
                                           {"max_votes_per_user", max_votes.value_or(1)},
                                           {"options", options},
                                           {"question", question}});
           return exchange(*api, *store, pool, request, {.mirror = apply_message_reply(true, kSent), .offline = {}});
         });
  d.task("forward_message",
         params(arg::id("messageId"), arg::str_list("chatIds"), arg::opt_str("text"), arg::opt_bool("hideSender")),
         [api, store, pool = d.blocking()](std::string message_id, std::vector<std::string> chat_ids, std::optional<std::string> text,
                      std::optional<bool> hide_sender) {
           const auto request = with_body(HttpMethod::post, api_path("/messages/{}/forward", message_id),
                                          {{"chat_ids", chat_ids},
                                           {"hide_sender", hide_sender.value_or(false)},
                                           {"text", or_null(text)}});
           return exchange(*api, *store, pool, request, {.mirror = store_message_list(kSent), .offline = {}});
         });
}

void register_message_changes(dispatch::Dispatcher& d, const std::shared_ptr<api::ApiClient>& api,
                              const std::shared_ptr<cache::LocalStore>& store) {
  d.task("vote_poll", params(arg::id("messageId"), arg::str_list("optionIds")),
         [api, store, pool = d.blocking()](std::string message_id, std::vector<std::string> option_ids) {
           const auto request = with_body(HttpMethod::post, api_path("/messages/{}/poll/vote", message_id),
                                          {{"option_ids", option_ids}});
           return exchange(*api, *store, pool, request, {.mirror = apply_message_reply(false, std::nullopt), .offline = {}});
         });
  d.task("set_message_reaction", params(arg::id("messageId"), arg::str("emoji")),
         [api, store, pool = d.blocking()](std::string message_id, std::string emoji) {
           const auto request = with_body(HttpMethod::put, api_path("/messages/{}/reaction", message_id),
                                          {{"emoji", emoji}});
           return exchange(*api, *store, pool, request, {.mirror = apply_message_reply(false, std::nullopt), .offline = {}});
         });
  d.task("edit_message", params(arg::id("id"), arg::str("text")),
         [api, store, pool = d.blocking()](std::string id, std::string text) {
           const auto request = with_body(HttpMethod::patch, api_path("/messages/{}", id), {{"text", text}});
           return exchange(*api, *store, pool, request,
                           {.mirror = apply_message_reply(false, std::nullopt), .offline = {}});
         });
  d.task("delete_message", params(arg::id("id")),
         [api, store, pool = d.blocking()](std::string id) { return delete_message(*api, *store, pool, std::move(id)); });
  // Deleted for this user on this device only: the server keeps the message, so the store's tombstone is
  // what keeps a later history or sync page from bringing it back. Local-only, so the ids are plain text.
  d.task("forget_local_message", params(arg::str("chatId"), arg::str("id")),
         [store](std::string chat_id, std::string id) -> Result<Json> {
           if (auto forgotten = store->forget_message(store->generation(), chat_id, id); !forgotten) {
             return std::unexpected(forgotten.error());
           }
           return Json();
         });
  d.task("mark_read", params(arg::id("chatId"), arg::str("lastReadMessageId")),
         [api](std::string chat_id, std::string last_read) {
           return acknowledge(*api, with_body(HttpMethod::post, api_path("/chats/{}/read", chat_id),
                                              {{"last_read_message_id", last_read}}));
         });
  d.task("ack_delivered", params(arg::id("messageId")), [api](std::string message_id) {
    return acknowledge(*api, without_body(HttpMethod::post, api_path("/messages/{}/delivered", message_id)));
  });
}

}  // namespace

void register_messages(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                       std::shared_ptr<cache::LocalStore> store) {
  register_history_and_sending(d, api, store);
  register_message_changes(d, api, store);
}

}  // namespace korvallin::commands
