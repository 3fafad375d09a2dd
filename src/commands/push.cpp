#include "commands/push.hpp"

#include "commands/chat_frame.hpp"

namespace korvallin::commands {

using namespace chat_family;
using OptText = std::optional<std::string>;

boost::asio::awaitable<Result<void>> post_push_registration(api::ApiClient& api, std::string token,
                                                            std::string platform, OptText client_device_id) {
  const auto request = with_body(HttpMethod::post, "/devices/push",
                                 {{"token", std::move(token)},
                                  {"platform", std::move(platform)},
                                  {"client_device_id", client_device_id.value_or("")}});
  auto reply = co_await api.request(request);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return Result<void>{};
}

namespace {

Answer register_token(api::ApiClient& api, std::string token, std::string platform, OptText client_device_id) {
  auto registered = co_await post_push_registration(api, std::move(token), std::move(platform), std::move(client_device_id));
  if (!registered) co_return std::unexpected(std::move(registered.error()));
  co_return Json();
}

}  // namespace

void register_push(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api) {
  d.task("register_push_token", params(arg::str("token"), arg::str("platform"), arg::opt_str("clientDeviceId")),
         [api](std::string token, std::string platform, OptText client_device_id) {
           return register_token(*api, std::move(token), std::move(platform), std::move(client_device_id));
         });
  // The token goes in the body of the DELETE, never in the path or the query.
  d.task("unregister_push_token", params(arg::str("token")), [api](std::string token) {
    return acknowledge(*api, with_body(HttpMethod::del, "/devices/push", {{"token", token}}));
  });
}

}  // namespace korvallin::commands
