#include "commands/public_chats.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;

// The message id is left out, not sent as null, when the button has no message; otherwise it is
// sent as given (message ids are texts here, a number from another peer is passed on as one).
json bot_callback_body(std::string callback_data, std::optional<dispatch::TextOrInteger> message_id) {
  json body = {{"callback_data", std::move(callback_data)}};
  if (message_id) body["message_id"] = std::move(message_id->value);
  return body;
}

}  // namespace

void register_public_chats(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api) {
  d.task("get_public_chat", params(arg::str("username")), [api](std::string username) {
    return relay(*api, get(api_path("/chats/public/{}", normalize_public_name(username))));
  });
  d.task("search_public_chats", params(arg::str("query")), [api](std::string query) {
    return relay(*api, get(api_path("/chats/public-search?query={}", normalize_public_name(query))));
  });
  d.task("preview_chat_invite", params(arg::str("token")), [api](std::string token) {
    return relay(*api, get(api_path("/chats/invites/{}", normalize_invite_token(token))));
  });
  d.task("enable_chat_discussion", params(arg::id("id"), arg::str("groupId")),
         [api](std::string id, std::string group_id) {
           return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/discussion", id),
                                        {{"group_id", group_id}}));
         });
  d.task("disable_chat_discussion", params(arg::id("id")),
         [api](std::string id) { return acknowledge(*api, del(api_path("/chats/{}/discussion", id))); });
  d.task("send_bot_callback", params(arg::id("chatId"), arg::str("callbackData"), arg::opt_text_or_int("messageId")),
         [api](std::string chat_id, std::string callback_data, std::optional<dispatch::TextOrInteger> message_id) {
           return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/bot-callback", chat_id),
                                        bot_callback_body(std::move(callback_data), message_id)));
         });
}

}  // namespace korvallin::commands
