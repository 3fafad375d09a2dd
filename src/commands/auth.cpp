#include "commands/auth.hpp"

#include "commands/chat_frame.hpp"

#include <optional>
#include <string>

#include "core/api/api_error.hpp"
#include "core/api/blank_text.hpp"
#include "core/api/json_member.hpp"
#include "core/api/json_reply.hpp"
#include "core/api/path.hpp"
#include "core/async/blocking.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;
namespace arg = dispatch::arg;
using api::HttpMethod;
using OptText = std::optional<std::string>;
using Answer = boost::asio::awaitable<Result<Json>>;
using Pool = boost::asio::any_io_executor;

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

}  // namespace

boost::asio::awaitable<Result<void>> apply_auth_reply(session::Session& session, boost::asio::any_io_executor pool,
                                                      const nlohmann::json& reply) {
  // The token file and the wallets are written on the blocking pool.
  auto apply = [&] { return session.apply_auth_reply(reply); };
  co_return co_await async::on_blocking_pool(pool, apply);
}

namespace {

// 403 with "totp_required" true is the demand for a code, answered as it came.
Answer login(api::ApiClient& client, session::Session& session, Pool pool, nlohmann::json body) {
  const api::ApiRequest request{.method = HttpMethod::post, .path = "/auth/login", .body = std::move(body)};
  auto reply = co_await client.send_raw(request);
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->status == 403 && demands_second_factor(reply->body)) co_return Json(reply->body);
  if (!api::is_success(reply->status)) co_return std::unexpected(api::api_error_from_body(reply->status, reply->body));
  if (auto applied = co_await apply_auth_reply(session, pool, reply->body); !applied) {
    co_return std::unexpected(applied.error());
  }
  co_return user_of(reply->body);
}

Answer register_account(api::ApiClient& client, session::Session& session, Pool pool, nlohmann::json body) {
  const api::ApiRequest request{.method = HttpMethod::post, .path = "/auth/register", .body = std::move(body)};
  auto reply = co_await client.request_public(request);
  if (!reply) co_return std::unexpected(reply.error());
  if (auto applied = co_await apply_auth_reply(session, pool, *reply); !applied) {
    co_return std::unexpected(applied.error());
  }
  co_return user_of(*reply);
}

Answer confirm_guest(api::ApiClient& client, session::Session& session, Pool pool, nlohmann::json body) {
  const api::ApiRequest request{.method = HttpMethod::post, .path = "/auth/guest/confirm", .body = std::move(body)};
  auto reply = co_await client.request(request);
  if (!reply) co_return std::unexpected(reply.error());
  if (auto applied = co_await apply_auth_reply(session, pool, *reply); !applied) {
    co_return std::unexpected(applied.error());
  }
  co_return Json(session::without_session_tokens(std::move(*reply)));
}

Result<Json> sign_out(session::Session& session) {
  if (auto signed_out = session.local_sign_out(); !signed_out) return std::unexpected(signed_out.error());
  return Json();
}

// The server is told first; its answer does not matter, the local sign-out runs regardless.
Answer logout(api::ApiClient& client, session::Session& session, Pool pool) {
  if (auto refresh = client.refresh_token(); !refresh.empty()) {
    const api::ApiRequest request{.method = HttpMethod::post, .path = "/auth/logout",
                                  .body = nlohmann::json{{"refresh_token", std::move(refresh)}}};
    (void)co_await client.request_public(request);
  }
  auto end = [&] { return sign_out(session); };
  co_return co_await async::on_blocking_pool(pool, end);
}

Answer check_username(const api::ApiClient& client, std::string username) {
  const auto request = api::get(api::api_path("/auth/username-available?username={}", username));
  auto reply = co_await client.request_public(request);
  if (!reply) co_return std::unexpected(reply.error());
  const auto* available = api::member(*reply, "available");
  co_return Json(available != nullptr && available->is_boolean() && available->get<bool>());
}

void register_sign_in(dispatch::Dispatcher& d, api::ApiClient& client, session::Session& session) {
  const Pool pool = d.blocking();
  d.task("login",
         params(arg::str("username"), arg::str("password"), arg::opt_str("clientDeviceId"), arg::opt_str("deviceName"),
                arg::opt_str("platform"), arg::opt_str("deviceType"), arg::opt_str("hardwareId"),
                arg::opt_str("totpCode"), arg::opt_str("loginChallenge")),
         [&client, &session, pool](std::string username, std::string password, OptText device_id,
                                   OptText device_name, OptText platform, OptText device_type, OptText hardware_id,
                                   OptText totp_code, OptText challenge) {
           nlohmann::json body{{"username", std::move(username)}, {"password", std::move(password)}};
           add_device_fields(body, {device_id, device_name, platform, device_type, hardware_id});
           api::add_unless_blank(body, "totp_code", totp_code);
           api::add_unless_blank(body, "login_challenge", challenge);
           return login(client, session, pool, std::move(body));
         });
  d.task("register",
         params(arg::str("username"), arg::str("password"), arg::str("firstName"), arg::str("lastName"),
                arg::str("avatarUrl"), arg::opt_str("clientDeviceId"), arg::opt_str("deviceName"),
                arg::opt_str("platform"), arg::opt_str("deviceType"), arg::opt_str("hardwareId")),
         [&client, &session, pool](std::string username, std::string password, std::string first_name,
                                   std::string last_name, std::string avatar_url, OptText device_id,
                                   OptText device_name, OptText platform, OptText device_type, OptText hardware_id) {
           nlohmann::json body{{"username", std::move(username)}, {"password", std::move(password)},
                               {"first_name", std::move(first_name)}, {"last_name", std::move(last_name)},
                               {"avatar_url", std::move(avatar_url)}};
           add_device_fields(body, {device_id, device_name, platform, device_type, hardware_id});
           return register_account(client, session, pool, std::move(body));
         });
  d.task("confirm_guest_account",
         params(arg::str("username"), arg::str("password"), arg::str("firstName"), arg::str("lastName")),
         [&client, &session, pool](std::string username, std::string password, std::string first_name,
                                   std::string last_name) {
           return confirm_guest(client, session, pool,
                                {{"username", std::move(username)}, {"password", std::move(password)},
                                 {"first_name", std::move(first_name)}, {"last_name", std::move(last_name)}});
         });
  d.task("check_username", params(arg::str("username")),
         [&client](std::string username) { return check_username(client, std::move(username)); });
}

void register_session(dispatch::Dispatcher& d, api::ApiClient& client, session::Session& session) {
  d.task("logout", params(), [&client, &session, pool = d.blocking()] { return logout(client, session, pool); });
  d.inline_command("clear_session", params(), [&session] { return sign_out(session); });
  d.inline_command("is_authenticated", params(), [&client]() -> Result<Json> { return Json(client.has_session()); });
  d.inline_command("api_base", params(), [&client]() -> Result<Json> { return Json(client.base_url()); });
}

void register_friend_invites(dispatch::Dispatcher& d, api::ApiClient& client) {
  d.task("create_friend_invite", params(), [&client] {
    return relay(client, api::post("/auth/friend-invite", nlohmann::json::object()));
  });
  d.task("friend_invite_status", params(), [&client] { return relay(client, api::get("/auth/friend-invite")); });
}

}  // namespace

void register_auth(dispatch::Dispatcher& d, api::ApiClient& api, session::Session& session) {
  register_sign_in(d, api, session);
  register_session(d, api, session);
  register_friend_invites(d, api);
}

}  // namespace korvallin::commands
