#include "commands/chat_roles.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {

using namespace chat_family;

void register_chat_roles(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api) {
  d.task("list_chat_roles", params(arg::id("chatId")),
         [api](std::string chat_id) { return relay(*api, get(api_path("/chats/{}/roles", chat_id))); });
  d.task("create_chat_role", params(arg::id("chatId"), arg::str("name"), arg::value("permissions")),
         [api](std::string chat_id, std::string name, json permissions) {
           return relay(*api, with_body(HttpMethod::post, api_path("/chats/{}/roles", chat_id),
                                        {{"name", name}, {"permissions", permissions}}));
         });
  d.task("update_chat_role",
         params(arg::id("chatId"), arg::id("roleId"), arg::str("name"), arg::value("permissions")),
         [api](std::string chat_id, std::string role_id, std::string name, json permissions) {
           return relay(*api, with_body(HttpMethod::patch, api_path("/chats/{}/roles/{}", chat_id, role_id),
                                        {{"name", name}, {"permissions", permissions}}));
         });
  d.task("delete_chat_role", params(arg::id("chatId"), arg::id("roleId")),
         [api](std::string chat_id, std::string role_id) {
           return relay(*api, del(api_path("/chats/{}/roles/{}", chat_id, role_id)));
         });
  d.task("assign_member_role", params(arg::id("chatId"), arg::id("userId"), arg::opt_str("roleId")),
         [api](std::string chat_id, std::string user_id, std::optional<std::string> role_id) {
           return relay(*api, with_body(HttpMethod::patch, api_path("/chats/{}/members/{}/role", chat_id, user_id),
                                        {{"role_id", or_null(role_id)}}));
         });
  d.task("chat_members", params(arg::id("id")),
         [api](std::string id) { return relay(*api, get(api_path("/chats/{}/members", id))); });
  d.task("ban_member", params(arg::id("chatId"), arg::id("userId"), arg::opt_str("reason")),
         [api](std::string chat_id, std::string user_id, std::optional<std::string> reason) {
           return acknowledge(*api, with_body(HttpMethod::post, api_path("/chats/{}/members/{}/ban", chat_id, user_id),
                                              {{"reason", or_null(reason)}}));
         });
}

}  // namespace korvallin::commands
