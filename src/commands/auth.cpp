#include "commands/auth.hpp"

#include <optional>
#include <string>

#include "core/api/api_error.hpp"
#include "core/api/blank_text.hpp"
#include "core/api/json_member.hpp"
#include "core/api/json_reply.hpp"
#include "core/api/path.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;
namespace arg = dispatch::arg;
using api::HttpMethod;
using OptText = std::optional<std::string>;

struct DeviceFields {
  OptText client_device_id, device_name, platform, device_type, hardware_id;
};

void add_device_fields(nlohmann::json& body, const DeviceFields& device) {
  api::add_unless_blank(body, "client_device_id", device.client_device_id);
  api::add_unless_blank(body, "device_name", device.device_name);
  api::add_unless_blank(body, "platform", device.platform);
  api::add_unless_blank(body, "device_type", device.device_type);
  api::add_unless_blank(body, "hardware_id", device.hardware_id);
}

Json user_of(const nlohmann::json& reply) {
  const auto* user = api::member(reply, "user");
  return user != nullptr ? Json(*user) : Json();
}

bool demands_second_factor(const nlohmann::json& reply) {
  const auto* required = api::member(reply, "totp_required");
  return required != nullptr && required->is_boolean() && required->get<bool>();
}

// 403 with "totp_required" true is the demand for a code, answered as it came.
Result<Json> login(api::ApiClient& client, api::Session& session, nlohmann::json body) {
  auto reply = client.send_raw({.method = HttpMethod::post, .path = "/auth/login", .body = std::move(body)});
  if (!reply) return std::unexpected(reply.error());
  if (reply->status == 403 && demands_second_factor(reply->body)) return Json(reply->body);
  if (!api::is_success(reply->status)) return std::unexpected(api::api_error_from_body(reply->status, reply->body));
  if (auto applied = session.apply_auth_reply(reply->body); !applied) return std::unexpected(applied.error());
  return user_of(reply->body);
}

Result<Json> register_account(api::ApiClient& client, api::Session& session, nlohmann::json body) {
  auto reply = client.request_public({.method = HttpMethod::post, .path = "/auth/register", .body = std::move(body)});
  if (!reply) return std::unexpected(reply.error());
  if (auto applied = session.apply_auth_reply(*reply); !applied) return std::unexpected(applied.error());
  return user_of(*reply);
}

Result<Json> confirm_guest(api::ApiClient& client, api::Session& session, nlohmann::json body) {
  auto reply = client.request({.method = HttpMethod::post, .path = "/auth/guest/confirm", .body = std::move(body)});
  if (!reply) return std::unexpected(reply.error());
  if (auto applied = session.apply_auth_reply(*reply); !applied) return std::unexpected(applied.error());
  return Json(api::without_refresh_token(std::move(*reply)));
}

Result<Json> sign_out(api::Session& session) {
  if (auto signed_out = session.local_sign_out(); !signed_out) return std::unexpected(signed_out.error());
  return Json();
}

// The server is told first; its answer does not matter, the local sign-out runs regardless.
Result<Json> logout(api::ApiClient& client, api::Session& session) {
  if (auto refresh = client.refresh_token(); !refresh.empty()) {
    (void)client.request_public({.method = HttpMethod::post, .path = "/auth/logout",
                                 .body = nlohmann::json{{"refresh_token", std::move(refresh)}}});
  }
  return sign_out(session);
}

Result<Json> check_username(const api::ApiClient& client, const std::string& username) {
  auto reply = client.request_public(
      {.method = HttpMethod::get, .path = api::api_path("/auth/username-available?username={}", username), .body = {}});
  if (!reply) return std::unexpected(reply.error());
  const auto* available = api::member(*reply, "available");
  return Json(available != nullptr && available->is_boolean() && available->get<bool>());
}

void register_sign_in(dispatch::Dispatcher& d, api::ApiClient& client, api::Session& session) {
  d.task("login",
         params(arg::str("username"), arg::str("password"), arg::opt_str("clientDeviceId"), arg::opt_str("deviceName"),
                arg::opt_str("platform"), arg::opt_str("deviceType"), arg::opt_str("hardwareId"),
                arg::opt_str("totpCode"), arg::opt_str("loginChallenge")),
         [&client, &session](std::string username, std::string password, OptText device_id, OptText device_name,
                             OptText platform, OptText device_type, OptText hardware_id, OptText totp_code,
                             OptText challenge) -> Result<Json> {
           nlohmann::json body{{"username", std::move(username)}, {"password", std::move(password)}};
           add_device_fields(body, {device_id, device_name, platform, device_type, hardware_id});
           api::add_unless_blank(body, "totp_code", totp_code);
           api::add_unless_blank(body, "login_challenge", challenge);
           return login(client, session, std::move(body));
         });
  d.task("register",
         params(arg::str("username"), arg::str("password"), arg::str("firstName"), arg::str("lastName"),
                arg::str("avatarUrl"), arg::opt_str("clientDeviceId"), arg::opt_str("deviceName"),
                arg::opt_str("platform"), arg::opt_str("deviceType"), arg::opt_str("hardwareId")),
         [&client, &session](std::string username, std::string password, std::string first_name,
                             std::string last_name, std::string avatar_url, OptText device_id, OptText device_name,
                             OptText platform, OptText device_type, OptText hardware_id) -> Result<Json> {
           nlohmann::json body{{"username", std::move(username)}, {"password", std::move(password)},
                               {"first_name", std::move(first_name)}, {"last_name", std::move(last_name)},
                               {"avatar_url", std::move(avatar_url)}};
           add_device_fields(body, {device_id, device_name, platform, device_type, hardware_id});
           return register_account(client, session, std::move(body));
         });
  d.task("confirm_guest_account",
         params(arg::str("username"), arg::str("password"), arg::str("firstName"), arg::str("lastName")),
         [&client, &session](std::string username, std::string password, std::string first_name,
                             std::string last_name) -> Result<Json> {
           return confirm_guest(client, session,
                                {{"username", std::move(username)}, {"password", std::move(password)},
                                 {"first_name", std::move(first_name)}, {"last_name", std::move(last_name)}});
         });
  d.task("check_username", params(arg::str("username")),
         [&client](std::string username) { return check_username(client, username); });
}

void register_session(dispatch::Dispatcher& d, api::ApiClient& client, api::Session& session) {
  d.task("logout", params(), [&client, &session] { return logout(client, session); });
  d.inline_command("clear_session", params(), [&session] { return sign_out(session); });
  d.inline_command("is_authenticated", params(), [&client]() -> Result<Json> { return Json(client.has_session()); });
  d.inline_command("api_base", params(), [&client]() -> Result<Json> { return Json(client.base_url()); });
}

void register_friend_invites(dispatch::Dispatcher& d, api::ApiClient& client) {
  d.task("create_friend_invite", params(), [&client] {
    return api::as_answer(client.request(
        {.method = HttpMethod::post, .path = "/auth/friend-invite", .body = nlohmann::json::object()}));
  });
  d.task("friend_invite_status", params(), [&client] {
    return api::as_answer(client.request({.method = HttpMethod::get, .path = "/auth/friend-invite", .body = {}}));
  });
}

}  // namespace

void register_auth(dispatch::Dispatcher& d, api::ApiClient& api, api::Session& session) {
  register_sign_in(d, api, session);
  register_session(d, api, session);
  register_friend_invites(d, api);
}

}  // namespace korvallin::commands
