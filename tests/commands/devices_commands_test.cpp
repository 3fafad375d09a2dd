// Devices, login alerts, QR sign-in and two-factor commands through the host's real setup
// against the fake server.
#include <gtest/gtest.h>

#include "command_host.hpp"

namespace korvallin::testing {
namespace {

using api::HttpMethod;
using nlohmann::json;

const json kDevice = {{"clientDeviceId", "desk-1"}, {"deviceName", "Desk"}, {"platform", "windows"},
                      {"deviceType", "Desk"}};

class DevicesCommandsTest : public CommandHostTest {
 protected:
  // Path and query of the one logged request below `prefix`.
  std::string sent_to(const char* prefix) {
    const auto sent = server().requests(prefix);
    EXPECT_EQ(sent.size(), 1u) << prefix;
    if (sent.empty()) return "";
    const auto query = sent[0]["query"].get<std::string>();
    return sent[0]["path"].get<std::string>() + (query.empty() ? "" : "?" + query);
  }
};

TEST_F(DevicesCommandsTest, EveryAuthenticatedCommandNeedsASessionAndSendsNothingWithout) {
  const std::pair<const char*, json> calls[] = {
      {"register_device", kDevice},
      {"list_devices", {{"currentDeviceId", "d"}}},
      {"terminate_device", {{"deviceId", "d"}, {"currentDeviceId", "c"}}},
      {"list_device_login_history", json::object()},
      {"list_device_login_alerts", {{"currentDeviceId", "d"}}},
      {"confirm_device_login_alert", {{"alertId", "a"}}},
      {"revoke_device_login_alert", {{"alertId", "a"}}},
      {"qr_login_approve", {{"token", "t"}}},
      {"totp_status", json::object()},
      {"totp_setup", json::object()},
      {"totp_confirm", {{"code", "123456"}}},
      {"totp_disable", {{"code", "123456"}}},
      {"create_friend_invite", json::object()},
      {"friend_invite_status", json::object()},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of(name, args), "unauthenticated");
  }
  EXPECT_TRUE(server().requests("/api/v1").empty());
}

TEST_F(DevicesCommandsTest, DeviceCommandsEncodeEveryValueInTheirPaths) {
  login();
  server().control(HttpMethod::del, "requests");

  json device = kDevice;
  device["deviceName"] = "";
  ok("register_device", device);
  EXPECT_EQ(server().requests("/api/v1/devices/register")[0]["body"],
            (json{{"client_device_id", "desk-1"}, {"device_name", ""}, {"platform", "windows"},
                  {"device_type", "Desk"}, {"hardware_id", ""}}));

  server().control(HttpMethod::del, "requests");
  EXPECT_TRUE(ok("list_devices", {{"currentDeviceId", ""}})["devices"].is_array());
  EXPECT_EQ(sent_to("/api/v1/devices"), "/api/v1/devices?current_device_id=");

  struct Case { const char* command; json args; const char* prefix; const char* want; };
  const Case cases[] = {
      {"terminate_device", {{"deviceId", "a/b"}, {"currentDeviceId", "x y"}}, "/api/v1/devices/a%2Fb",
       "/api/v1/devices/a%2Fb/terminate?current_device_id=x+y"},
      {"confirm_device_login_alert", {{"alertId", "1?x=2"}}, "/api/v1/devices/login-alerts/1%3Fx%3D2",
       "/api/v1/devices/login-alerts/1%3Fx%3D2/confirm"},
      {"revoke_device_login_alert", {{"alertId", "#\u00e9"}}, "/api/v1/devices/login-alerts/%23%C3%A9",
       "/api/v1/devices/login-alerts/%23%C3%A9/revoke"},
      {"list_device_login_alerts", {{"currentDeviceId", "a&b"}}, "/api/v1/devices/login-alerts",
       "/api/v1/devices/login-alerts?current_device_id=a%26b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    server().control(HttpMethod::del, "requests");
    (void)call(c.command, c.args);  // unknown ids: the server's error is fine here
    EXPECT_EQ(sent_to(c.prefix), c.want);
  }
  EXPECT_TRUE(ok("list_device_login_history")["events"].is_array());
  EXPECT_TRUE(is_authenticated());
}

TEST_F(DevicesCommandsTest, QrLoginFromCreationThroughApprovalToStoredTokens) {
  const auto created = ok("qr_login_create", kDevice);
  const auto token = created["token"].get<std::string>();
  EXPECT_EQ(server().requests("/api/v1/auth/qr/create")[0]["body"],
            (json{{"client_device_id", "desk-1"}, {"device_name", "Desk"}, {"platform", "windows"},
                  {"device_type", "Desk"}}));
  EXPECT_EQ(ok("qr_login_poll", {{"token", token}}), (json{{"status", "pending"}}));
  EXPECT_FALSE(is_authenticated());

  server().post("qr/approve", {{"username", "ann"}, {"token", token}});
  const auto approved = ok("qr_login_poll", {{"token", token}, {"totpCode", nullptr}});
  EXPECT_EQ(approved["status"], "approved");
  EXPECT_EQ(approved["user"]["username"], "ann");
  EXPECT_FALSE(approved["tokens"].contains("access_token"));  // neither token reaches the page
  EXPECT_FALSE(approved["tokens"].contains("refresh_token"));
  EXPECT_TRUE(is_authenticated());
  EXPECT_EQ(ok("qr_login_poll", {{"token", token}})["status"], "consumed");

  restart();
  EXPECT_TRUE(is_authenticated());
  for (const auto& sent : server().requests("/api/v1/auth/qr")) EXPECT_FALSE(sent["headers"].contains("authorization"));
}

TEST_F(DevicesCommandsTest, QrPollFailuresAndLookalikeApprovalsStoreNothing) {
  EXPECT_EQ(error_of("qr_login_poll", {{"token", "a b&c"}}), "api 404 qr_not_found");
  EXPECT_EQ(server().requests("/api/v1/auth/qr/poll")[0]["query"], "token=a+b%26c");

  const json tokens = {{"access_token", "a"}, {"refresh_token", "r"}};
  struct Case { const char* name; json body; };
  const Case cases[] = {
      {"no user", {{"status", "approved"}, {"tokens", tokens}}},
      {"other case", {{"status", "Approved"}, {"user", nullptr}, {"tokens", tokens}}},
      {"leading space", {{"status", " approved"}, {"user", nullptr}, {"tokens", tokens}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fail_next("/auth/qr/poll", {{"status", 200}, {"body", c.body}});
    auto shown = c.body;  // answered unchanged, except that no token reaches the page
    shown["tokens"] = json::object();
    EXPECT_EQ(ok("qr_login_poll", {{"token", "t"}}), shown);
    EXPECT_FALSE(is_authenticated());
  }
  fail_next("/auth/qr/poll", {{"status", 401}});
  EXPECT_EQ(error_of("qr_login_poll", {{"token", "t"}}), "api 401 unauthorized");
  EXPECT_TRUE(server().requests("/api/v1/auth/refresh").empty());
}

TEST_F(DevicesCommandsTest, ASignedInHostApprovesAQrLogin) {
  login();
  const auto created = ok("qr_login_create", kDevice);  // as another computer would
  EXPECT_EQ(ok("qr_login_approve", {{"token", created["token"]}})["status"], "approved");
  EXPECT_EQ(ok("qr_login_poll", {{"token", created["token"]}})["status"], "approved");
  EXPECT_EQ(error_of("qr_login_approve", {{"token", created["token"]}}), "api 409 qr_already_used");
}

TEST_F(DevicesCommandsTest, TwoFactorSetupConfirmAndDisable) {
  login();
  EXPECT_EQ(ok("totp_status")["enabled"], false);
  EXPECT_TRUE(ok("totp_setup")["secret"].is_string());
  EXPECT_TRUE(server().requests("/api/v1/auth/totp/setup")[0]["body"].is_null());  // POST without a body

  EXPECT_EQ(error_of("totp_confirm", {{"code", " 000000"}}), "api 400 totp_invalid");
  EXPECT_EQ(server().requests("/api/v1/auth/totp/confirm")[0]["body"], (json{{"code", " 000000"}}));
  const auto code = [&] { return server().control(HttpMethod::get, "totp?username=ann")["code"]; };
  ok("totp_confirm", {{"code", code()}});
  EXPECT_EQ(ok("totp_status")["enabled"], true);
  ok("totp_disable", {{"code", code()}});
  EXPECT_EQ(ok("totp_status")["enabled"], false);
}

TEST_F(DevicesCommandsTest, EmptyReplyIsAnsweredAsNull) {
  login();
  fail_next("/devices/login-history", {{"status", 200}, {"body", ""}});
  EXPECT_TRUE(ok("list_device_login_history").is_null());
}

}  // namespace
}  // namespace korvallin::testing
