#include "commands/settings.hpp"

#include "commands/account_copy.hpp"

namespace korvallin::commands {

using namespace chat_family;

constexpr std::string_view kSettingsKey = "settings";

void register_settings(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                       std::shared_ptr<cache::LocalStore> store) {
  d.task("get_settings", params(), [api, store, pool = d.blocking()]() {
    return account_read(*api, *store, pool, get("/settings"), std::string(kSettingsKey));
  });
  // Without `extra` the body leaves it out and the server keeps the synced one: an empty object
  // would erase every folder, tag, sticker pack and background.
  d.task("update_settings",
         params(arg::str("theme"), arg::str("messageColor"), arg::str("fontSize"), arg::opt_value("extra")),
         [api, store, pool = d.blocking()](std::string theme, std::string message_color, std::string font_size,
                                           std::optional<json> extra) {
           json body = {{"theme", theme}, {"message_color", message_color}, {"font_size", font_size}};
           if (extra) body["extra"] = std::move(*extra);
           return exchange(*api, *store, pool, with_body(HttpMethod::put, "/settings", std::move(body)),
                           {.mirror = store_account_copy(std::string(kSettingsKey)), .offline = {}});
         });
}

}  // namespace korvallin::commands
