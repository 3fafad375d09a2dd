#include "commands/contacts.hpp"

#include "commands/account_copy.hpp"

namespace korvallin::commands {

using namespace chat_family;

void register_contacts(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                       std::shared_ptr<cache::LocalStore> store) {
  d.task("list_contacts", params(), [api, store, pool = d.blocking()]() {
    return account_read(*api, *store, pool, get("/contacts"), "contacts");
  });
  d.task("add_contact", params(arg::str("username")), [api](std::string username) {
    return relay(*api, with_body(HttpMethod::post, "/contacts", {{"username", username}}));
  });
  d.task("delete_contact", params(arg::str("id")), [api](std::string id) {
    return acknowledge(*api, del(api_path("/contacts/{}", id)));
  });
}

}  // namespace korvallin::commands
