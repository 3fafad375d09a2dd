#include "commands/profile.hpp"

#include "commands/account_copy.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;
using OptText = std::optional<std::string>;

constexpr std::string_view kProfileKey = "profile";

// The "user" member of an aliases reply, when there is one, as the new own profile.
Result<void> store_aliases_user(cache::LocalStore& store, cache::StoreGeneration gen, const json& reply) {
  if (!reply.is_object() || !reply.contains("user")) return {};
  return store_account_copy(std::string(kProfileKey), true)(store, gen, reply["user"]);
}

}  // namespace

void register_profile(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                      std::shared_ptr<cache::LocalStore> store) {
  d.task("get_me", params(), [api, store, pool = d.blocking()]() {
    return account_read(*api, *store, pool, get("/users/me"), std::string(kProfileKey), true);
  });
  d.task("update_profile",
         params(arg::opt_str("username"), arg::opt_str("firstName"), arg::opt_str("lastName"), arg::opt_str("avatarUrl"),
                arg::opt_value("profileExtra")),
         [api, store, pool = d.blocking()](OptText username, OptText first_name, OptText last_name, OptText avatar_url,
                                           std::optional<json> profile_extra) {
           json body = {{"username", or_null(username)},
                        {"first_name", or_null(first_name)},
                        {"last_name", or_null(last_name)},
                        {"avatar_url", or_null(avatar_url)},
                        {"profile_extra", profile_extra.value_or(json())}};
           return exchange(*api, *store, pool, with_body(HttpMethod::patch, "/users/me", std::move(body)),
                           {.mirror = store_account_copy(std::string(kProfileKey), true), .offline = {}});
         });
  d.task("list_my_aliases", params(), [api]() { return relay(*api, get("/users/me/aliases")); });
  d.task("set_my_aliases", params(arg::str_list("aliases")),
         [api, store, pool = d.blocking()](std::vector<std::string> aliases) {
           return exchange(*api, *store, pool, with_body(HttpMethod::put, "/users/me/aliases", {{"aliases", aliases}}),
                           {.mirror = store_aliases_user, .offline = {}});
         });
  d.task("search_users", params(arg::str("username")), [api](std::string username) {
    return relay(*api, get(api_path("/users/search?q={}", username)));
  });
  d.task("delete_account", params(arg::str("confirm")), [api](std::string confirm) {
    return relay(*api, with_body(HttpMethod::del, "/users/me", {{"confirm", confirm}}));
  });
}

}  // namespace korvallin::commands
