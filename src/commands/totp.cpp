#include "commands/totp.hpp"

#include "commands/chat_frame.hpp"

#include <string>

#include "core/api/json_reply.hpp"

namespace korvallin::commands {

using dispatch::params;
namespace arg = dispatch::arg;
using api::HttpMethod;

// The server makes the secret and checks every code; the host forwards and keeps nothing.
void register_totp(dispatch::Dispatcher& d, api::ApiClient& client) {
  d.task("totp_status", params(), [&client] { return relay(client, api::get("/auth/totp/status")); });
  d.task("totp_setup", params(), [&client] {
    return relay(client, api::without_body(HttpMethod::post, "/auth/totp/setup"));
  });
  d.task("totp_confirm", params(arg::str("code")), [&client](std::string code) {
    return relay(client, api::post("/auth/totp/confirm", {{"code", std::move(code)}}));
  });
  d.task("totp_disable", params(arg::str("code")), [&client](std::string code) {
    return relay(client, api::post("/auth/totp/disable", {{"code", std::move(code)}}));
  });
}

}  // namespace korvallin::commands
