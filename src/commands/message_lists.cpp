#include "commands/message_lists.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;

void register_pins(dispatch::Dispatcher& d, const std::shared_ptr<api::ApiClient>& api) {
  d.task("list_pinned_messages", params(arg::id("chatId")), [api](std::string chat_id) {
    return relay(*api, get(api_path("/chats/{}/pinned-messages", chat_id)));
  });
  d.task("pin_message", params(arg::id("chatId"), arg::id("messageId")),
         [api](std::string chat_id, std::string message_id) {
           return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/pinned-messages", chat_id),
                                        {{"message_id", message_id}}));
         });
  d.task("unpin_message", params(arg::id("chatId"), arg::id("messageId")),
         [api](std::string chat_id, std::string message_id) {
           return relay(*api, del(api_path("/chats/{}/pinned-messages/{}", chat_id, message_id)));
         });
}

void register_comments(dispatch::Dispatcher& d, const std::shared_ptr<api::ApiClient>& api,
                       const std::shared_ptr<cache::LocalStore>& store) {
  d.task("list_message_comments", params(arg::id("messageId"), arg::opt_str("before"), arg::opt_u32("limit")),
         [api](std::string message_id, std::optional<std::string> before, std::optional<std::uint32_t> limit) {
           return relay(*api, get(paged_path(api_path("/messages/{}/comments", message_id), before, limit)));
         });
  d.task("send_message_comment", params(arg::id("messageId"), arg::str("text")),
         [api, store, pool = d.blocking()](std::string message_id, std::string text) {
           const auto request =
               with_body(HttpMethod::post, api_path("/messages/{}/comments", message_id), {{"text", text}});
           return exchange(*api, *store, pool, request, {.mirror = store_message("sent"), .offline = {}});
         });
}

void register_scheduled(dispatch::Dispatcher& d, const std::shared_ptr<api::ApiClient>& api) {
  d.task("schedule_message",
         params(arg::id("chatId"), arg::str("text"), arg::str("sendAt"), arg::opt_str("replyToId")),
         [api](std::string chat_id, std::string text, std::string send_at, std::optional<std::string> reply_to_id) {
           return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/messages/scheduled", chat_id),
                                        {{"reply_to_id", or_null(reply_to_id)}, {"send_at", send_at}, {"text", text}}));
         });
  d.task("list_scheduled_messages", params(arg::id("chatId")), [api](std::string chat_id) {
    return relay(*api, get(api_path("/chats/{}/messages/scheduled", chat_id)));
  });
  d.task("cancel_scheduled_message", params(arg::id("chatId"), arg::id("scheduledId")),
         [api](std::string chat_id, std::string scheduled_id) {
           return relay(*api, del(api_path("/chats/{}/messages/scheduled/{}", chat_id, scheduled_id)));
         });
}

}  // namespace

void register_message_lists(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                            std::shared_ptr<cache::LocalStore> store) {
  register_pins(d, api);
  register_comments(d, api, store);
  register_scheduled(d, api);
}

}  // namespace korvallin::commands
