#include "commands/totp.hpp"

#include <string>

#include "core/api/json_reply.hpp"

namespace korvallin::commands {

using dispatch::params;
namespace arg = dispatch::arg;
using api::HttpMethod;

// The server makes the secret and checks every code; the host forwards and keeps nothing.
void register_totp(dispatch::Dispatcher& d, api::ApiClient& client) {
  d.task("totp_status", params(), [&client] {
    return api::as_answer(client.request({.method = HttpMethod::get, .path = "/auth/totp/status", .body = {}}));
  });
  d.task("totp_setup", params(), [&client] {
    return api::as_answer(client.request({.method = HttpMethod::post, .path = "/auth/totp/setup", .body = {}}));
  });
  d.task("totp_confirm", params(arg::str("code")), [&client](std::string code) {
    return api::as_answer(client.request(
        {.method = HttpMethod::post, .path = "/auth/totp/confirm", .body = nlohmann::json{{"code", std::move(code)}}}));
  });
  d.task("totp_disable", params(arg::str("code")), [&client](std::string code) {
    return api::as_answer(client.request(
        {.method = HttpMethod::post, .path = "/auth/totp/disable", .body = nlohmann::json{{"code", std::move(code)}}}));
  });
}

}  // namespace korvallin::commands
