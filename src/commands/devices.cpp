#include "commands/devices.hpp"

#include <optional>
#include <string>

#include "commands/auth.hpp"
#include "commands/chat_frame.hpp"
#include "core/api/api_error.hpp"
#include "core/api/json_member.hpp"
#include "core/api/json_reply.hpp"
#include "core/api/path.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;
namespace arg = dispatch::arg;
using api::HttpMethod;
using OptText = std::optional<std::string>;

boost::asio::awaitable<Result<Json>> send(api::ApiClient& client, HttpMethod method, std::string path,
                                          std::optional<nlohmann::json> body = std::nullopt) {
  return relay(client, {.method = method, .path = std::move(path), .body = std::move(body)});
}

// Approved only with the exact status text and both members present (a null "user" counts).
bool approves_session(const nlohmann::json& reply) {
  const auto* status = api::member(reply, "status");
  return status != nullptr && status->is_string() && status->get<std::string>() == "approved" &&
         api::member(reply, "user") != nullptr && api::member(reply, "tokens") != nullptr;
}

boost::asio::awaitable<Result<Json>> poll_qr_login(api::ApiClient& client, session::Session& session,
                                                   boost::asio::any_io_executor pool, std::string token) {
  const auto request = api::get(api::api_path("/auth/qr/poll?token={}", token));
  auto reply = co_await client.send_raw(request);
  if (!reply) co_return std::unexpected(reply.error());
  if (!api::is_success(reply->status)) co_return std::unexpected(api::api_error_from_body(reply->status, reply->body));
  if (approves_session(reply->body)) {
    if (auto applied = co_await apply_auth_reply(session, pool, reply->body); !applied) {
      co_return std::unexpected(applied.error());
    }
  }
  co_return Json(session::without_session_tokens(std::move(reply->body)));
}

void register_device_list(dispatch::Dispatcher& d, api::ApiClient& client) {
  d.task("register_device",
         params(arg::str("clientDeviceId"), arg::str("deviceName"), arg::str("platform"), arg::str("deviceType"),
                arg::opt_str("hardwareId")),
         [&client](std::string device_id, std::string device_name, std::string platform, std::string device_type,
                   OptText hardware_id) {
           return send(client, HttpMethod::post, "/devices/register",
                       nlohmann::json{{"client_device_id", std::move(device_id)},
                                      {"device_name", std::move(device_name)},
                                      {"platform", std::move(platform)},
                                      {"device_type", std::move(device_type)},
                                      {"hardware_id", hardware_id.value_or("")}});
         });
  d.task("list_devices", params(arg::str("currentDeviceId")), [&client](std::string current) {
    return send(client, HttpMethod::get, api::api_path("/devices?current_device_id={}", current));
  });
  d.task("terminate_device", params(arg::id("deviceId"), arg::str("currentDeviceId")),
         [&client](std::string device_id, std::string current) {
           return send(client, HttpMethod::post,
                       api::api_path("/devices/{}/terminate?current_device_id={}", device_id, current));
         });
  d.task("list_device_login_history", params(),
         [&client] { return send(client, HttpMethod::get, "/devices/login-history"); });
}

void register_login_alerts(dispatch::Dispatcher& d, api::ApiClient& client) {
  d.task("list_device_login_alerts", params(arg::str("currentDeviceId")), [&client](std::string current) {
    return send(client, HttpMethod::get, api::api_path("/devices/login-alerts?current_device_id={}", current));
  });
  d.task("confirm_device_login_alert", params(arg::id("alertId")), [&client](std::string alert_id) {
    return send(client, HttpMethod::post, api::api_path("/devices/login-alerts/{}/confirm", alert_id));
  });
  d.task("revoke_device_login_alert", params(arg::id("alertId")), [&client](std::string alert_id) {
    return send(client, HttpMethod::post, api::api_path("/devices/login-alerts/{}/revoke", alert_id));
  });
}

Answer create_qr_login(api::ApiClient& client, std::shared_ptr<EarlyQrCode> early, QrDevice device) {
  if (auto answer = co_await early->take(device)) co_return std::move(*answer);
  co_return co_await relay_public(client, device.create_request());
}

void register_qr_login(dispatch::Dispatcher& d, api::ApiClient& client, session::Session& session,
                       std::shared_ptr<EarlyQrCode> early) {
  d.task("qr_login_create",
         params(arg::str("clientDeviceId"), arg::str("deviceName"), arg::str("platform"), arg::str("deviceType")),
         [&client, early](std::string device_id, std::string device_name, std::string platform,
                          std::string device_type) {
           return create_qr_login(client, early,
                                  {.client_device_id = std::move(device_id),
                                   .device_name = std::move(device_name),
                                   .platform = std::move(platform),
                                   .device_type = std::move(device_type)});
         });
  // The page may pass a code, but the desktop gives up on "totp_required"; no code is sent.
  d.task("qr_login_poll", params(arg::str("token"), arg::opt_str("totpCode")),
         [&client, &session, pool = d.blocking()](std::string token, OptText /*totp_code*/) {
           return poll_qr_login(client, session, pool, std::move(token));
         });
  d.task("qr_login_approve", params(arg::str("token")), [&client](std::string token) {
    return send(client, HttpMethod::post, "/auth/qr/approve", nlohmann::json{{"token", std::move(token)}});
  });
}

}  // namespace

void register_devices(dispatch::Dispatcher& d, api::ApiClient& api, session::Session& session,
                      std::shared_ptr<EarlyQrCode> early_qr) {
  register_device_list(d, api);
  register_login_alerts(d, api);
  register_qr_login(d, api, session, std::move(early_qr));
}

}  // namespace korvallin::commands
