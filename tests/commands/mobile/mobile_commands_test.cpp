// The mobile bridge's commands in both forms: as the application's own commands through the
// host's real setup, and as "plugin:korvallin-mobile|…" through the shell's router with the
// application's access tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "app/access_table.hpp"
#include "app/permission_manifests.hpp"
#include "command_host.hpp"
#include "mobile/link_recorder.hpp"
#include "plugin.hpp"
#include "shell/router.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

struct RawAnswer {
  bool ok = false;
  std::string text;
  bool operator==(const RawAnswer&) const = default;
};

void PrintTo(const RawAnswer& a, std::ostream* os) { *os << (a.ok ? "ok " : "failed ") << a.text; }

RawAnswer resolved(std::string text) { return {true, std::move(text)}; }
RawAnswer failed(std::string text) { return {false, std::move(text)}; }
// A failure as the application form answers it.
RawAnswer other(const std::string& message) { return failed(json{{"kind", "other"}, {"message", message}}.dump()); }
RawAnswer bare(const std::string& message) { return failed(json(message).dump()); }
RawAnswer not_allowed(std::string_view name) {
  return bare("Command plugin:korvallin-mobile|" + std::string(name) + " not allowed by ACL");
}
RawAnswer invalid(std::string_view key, std::string_view command, std::string_view detail) {
  return bare("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
              std::string(detail));
}
RawAnswer missing(std::string_view key, std::string_view command) {
  return invalid(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

class MobileCommandsTest : public CommandHostTest {
 protected:
  RawAnswer app_form(const std::string& name, const json& args) { return answer_of(handler_, name, args); }

  RawAnswer plugin_form(const std::string& name, const json& args) {
    auto promise = std::make_shared<std::promise<RawAnswer>>();
    router_.route("plugin:korvallin-mobile|" + name, args,
                  [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
    return promise->get_future().get();
  }

  static RawAnswer answer_of(const shell::CommandHandler& handler, const std::string& name, const json& args) {
    auto promise = std::make_shared<std::promise<RawAnswer>>();
    shell::Invocation inv(name, args, [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
    auto answer = promise->get_future();
    EXPECT_TRUE(handler(inv)) << name;
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
    return answer.get();
  }

  static shell::Router make_router() {
    auto table = std::make_shared<app::AccessTable>(
        app::AccessTable::resolve(app::shell_manifests(), app::main_window_capability(), {"main"}));
    shell::Router router([table](std::string_view name, std::string_view label) { return table->allows(name, label); },
                         "main");
    router.add_plugin(mobile::init_mobile_plugin());
    return router;
  }

  shell::Router router_ = make_router();
};

const std::string kAudio = R"({"ready":true,"detail":"desktop","last_grant":"n/a"})";
const std::string kDiagnostics =
    R"({"model":"desktop","manufacturer":"n/a","device":"n/a","android_version":"n/a","sdk_int":0,)"
    R"("webview_package":"","chrome_client":"","native_record_audio":true})";
const std::string kMicDiag =
    R"({"last_grant":"desktop","request_count":0,"last_resources":"","last_deny_reason":"",)"
    R"("last_cancel_reason":"","chrome_client":"","native_record_audio":true})";

struct Case {
  std::string name;
  json args;
  RawAnswer app;
  // Empty: the plugin form answers what the application form answers, a failure as its bare text.
  std::optional<RawAnswer> plugin = std::nullopt;
};

// The plugin form of a failing command answers the message alone.
RawAnswer as_plugin(const RawAnswer& app) {
  if (app.ok) return app;
  const auto error = json::parse(app.text);
  return error.is_object() ? bare(error.at("message").get<std::string>()) : app;
}

std::vector<Case> every_command() {
  const json call = {{"callId", "c1"}};
  std::vector<Case> cases = {
      {"check_notification_permission", json::object(), resolved("true")},
      {"setup_telecom", json::object(), resolved("false")},
      {"start_telecom_outgoing_call", {{"callId", ""}, {"peerUserId", "u2"}, {"displayName", "Ann"}}, resolved("false")},
      {"end_telecom_call", call, resolved("null")},
      {"set_telecom_call_active", {{"callId", ""}}, resolved("null")},
      {"set_telecom_speaker", {{"callId", "c1"}, {"speaker", true}}, resolved("null")},
      {"set_telecom_muted", {{"callId", "c1"}, {"muted", false}}, resolved("null")},
      {"report_incoming_call",
       {{"callId", "c1"}, {"fromUserId", "u2"}, {"callerName", "Ann"}, {"sdp", ""}, {"avatarUrl", ""}},
       resolved("false")},
      {"stop_incoming_call_alert", call, resolved("null")},
      {"get_pending_call", json::object(), resolved("{}")},
      {"is_screen_capture_supported", json::object(), resolved("false"), not_allowed("is_screen_capture_supported")},
      {"start_screen_capture", json::object(), resolved("false"), not_allowed("start_screen_capture")},
      {"stop_screen_capture", json::object(), resolved("null"), not_allowed("stop_screen_capture")},
      {"set_secure_screen", {{"enabled", true}}, resolved("null"), not_allowed("set_secure_screen")},
      {"list_device_media", {{"limit", 4294967295u}}, resolved("[]")},
      {"list_device_media", {{"limit", nullptr}}, resolved("[]")},
      {"read_device_media", {{"uri", ""}}, other("device media is only available on Android")},
      {"list_device_contacts", {{"unrelated", 1}}, resolved("[]")},
      {"pick_device_contact", json::object(), other("contact picker is only available on Android")},
      {"save_image_to_gallery", {{"bytes", json::array({0, 255})}, {"fileName", "a.png"}, {"mime", "image/png"}},
       other("save_image_to_gallery is only available on mobile"), not_allowed("save_image_to_gallery")},
      {"share_text", {{"text", "hi"}, {"title", nullptr}}, other("native share is only available on Android"),
       not_allowed("share_text")},
      {"open_url", {{"url", "HTTPS://example.org"}}, other("unsupported_url"), not_allowed("open_url")},
      {"prepare_webrtc_audio", {{"extra", true}}, resolved(kAudio)},
      {"get_device_diagnostics", json::object(), resolved(kDiagnostics)},
      {"get_webview_mic_diag", json::object(), resolved(kMicDiag)},
      {"get_fcm_token", json::object(), resolved("null")},
      {"set_notification_context", {{"chatId", "chat-1"}}, resolved("null")},
      {"set_notification_context", json::object(), resolved("null")},
      {"setup_push", json::object(), resolved("null"), bare("Command plugin:korvallin-mobile|setup_push not found")},
  };
  for (const char* name : {"check_camera_permission", "check_contacts_permission", "check_media_permission",
                           "check_record_audio_permission", "request_notification_permission",
                           "request_camera_permission", "request_contacts_permission", "request_media_permission",
                           "request_record_audio_permission"}) {
    cases.push_back({name, json::object(), resolved("false")});
  }
  return cases;
}

TEST_F(MobileCommandsTest, EveryCommandAnswersItsDesktopValueInBothForms) {
  const auto cases = every_command();
  std::set<std::string> names;
  for (const auto& c : cases) names.insert(c.name);
  EXPECT_EQ(names.size(), 36u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    // Twice: no answer depends on an earlier call.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(app_form(c.name, c.args), c.app);
      EXPECT_EQ(plugin_form(c.name, c.args), c.plugin.value_or(as_plugin(c.app)));
    }
  }
}

TEST_F(MobileCommandsTest, GrantedNamesOutsideTheTableAreNotFound) {
  for (const char* name : {"prepareWebrtcAudio", "getDeviceDiagnostics", "register_listener"}) {
    EXPECT_EQ(plugin_form(name, json::object()),
              bare("Command plugin:korvallin-mobile|" + std::string(name) + " not found"));
  }
  EXPECT_EQ(plugin_form("Get_Fcm_Token", json::object()), not_allowed("Get_Fcm_Token"));
}

struct BadArgument {
  std::string name;
  json args;
  std::string key;
};

TEST_F(MobileCommandsTest, TheFirstBadArgumentIsNamedInBothForms) {
  const std::vector<BadArgument> cases = {
      {"list_device_media", {{"limit", -1}}, "limit"},
      {"list_device_media", {{"limit", 1.5}}, "limit"},
      {"list_device_media", {{"limit", 4294967296u}}, "limit"},
      {"list_device_media", {{"limit", "5"}}, "limit"},
      {"save_image_to_gallery", {{"bytes", json::array({1, 256})}, {"fileName", "a"}, {"mime", "b"}}, "bytes"},
      {"save_image_to_gallery", {{"bytes", json::array({-1})}, {"fileName", 1}, {"mime", "b"}}, "bytes"},
      {"save_image_to_gallery", {{"bytes", "AAEC"}, {"fileName", "a"}, {"mime", "b"}}, "bytes"},
      {"set_secure_screen", {{"enabled", "true"}}, "enabled"},
      {"set_secure_screen", {{"enabled", 1}}, "enabled"},
      {"set_notification_context", {{"chatId", 7}}, "chatId"},
      {"share_text", {{"text", "t"}, {"title", 3}}, "title"},
      {"open_url", {{"url", nullptr}}, "url"},
      {"read_device_media", {{"uri", 5}}, "uri"},
      {"set_telecom_speaker", {{"callId", "c"}, {"speaker", nullptr}}, "speaker"},
      {"set_telecom_muted", {{"callId", 1}, {"muted", "yes"}}, "callId"},
  };
  const std::set<std::string> refused_plugin_forms = {"save_image_to_gallery", "share_text", "open_url",
                                                      "set_secure_screen"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const auto answer = app_form(c.name, c.args);
    ASSERT_FALSE(answer.ok);
    const auto prefix = "invalid args `" + c.key + "` for command `" + c.name + "`: ";
    EXPECT_TRUE(json::parse(answer.text).get<std::string>().starts_with(prefix)) << answer.text;
    EXPECT_EQ(plugin_form(c.name, c.args), refused_plugin_forms.contains(c.name) ? not_allowed(c.name) : answer);
  }

  // Missing keys: the first in reading order is named, whatever follows.
  const std::vector<std::pair<Case, RawAnswer>> absent = {
      {{"start_telecom_outgoing_call", json::object(), {}}, missing("callId", "start_telecom_outgoing_call")},
      {{"start_telecom_outgoing_call", {{"callId", "c"}}, {}}, missing("peerUserId", "start_telecom_outgoing_call")},
      {{"report_incoming_call", {{"callId", "c"}, {"fromUserId", "u"}, {"avatarUrl", "a"}}, {}},
       missing("callerName", "report_incoming_call")},
      {{"report_incoming_call", {{"callId", "c"}, {"fromUserId", "u"}, {"callerName", "n"}, {"sdp", ""}}, {}},
       missing("avatarUrl", "report_incoming_call")},
      {{"save_image_to_gallery", {{"bytes", json::array()}, {"fileName", "a"}}, {}},
       missing("mime", "save_image_to_gallery")},
      {{"set_secure_screen", json::object(), {}}, missing("enabled", "set_secure_screen")},
  };
  for (const auto& [c, expected] : absent) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    EXPECT_EQ(app_form(c.name, c.args), expected);
  }
  EXPECT_EQ(plugin_form("report_incoming_call", {{"callId", "c"}, {"fromUserId", "u"}}),
            missing("callerName", "report_incoming_call"));
}

class OpenUrlTest : public MobileCommandsTest {
 protected:
  LinkRecorder recorder_{dir_.path() / "opener"};
};

TEST_F(OpenUrlTest, HandsWebLinksToTheOpenerAsOneArgument) {
  const std::vector<std::string> links = {"http://", "https://", "https://example.org/a b?c=\"d\"",
                                          "http://x/\x01\t;$(reboot)"};
  for (const auto& link : links) EXPECT_EQ(app_form("open_url", {{"url", link}}), resolved("null")) << link;
  auto starts = recorder_.wait_for(links.size());
  std::ranges::sort(starts);
  std::vector<std::vector<std::string>> expected;
  for (const auto& link : links) expected.push_back({link});
  std::ranges::sort(expected);
  EXPECT_EQ(starts, expected);
}

TEST_F(OpenUrlTest, RefusesEverythingElseAndStartsNothing) {
  for (const char* link : {"HTTPS://example.org", "Http://example.org", " https://example.org", "http:/x", "https:/",
                           "ftp://example.org", "mailto:a@b.c", "file:///etc/passwd", "data:text/html,x", ""}) {
    EXPECT_EQ(app_form("open_url", {{"url", link}}), other("unsupported_url")) << link;
  }
  // A start after the refusals is the only one recorded.
  EXPECT_EQ(app_form("open_url", {{"url", "https://last"}}), resolved("null"));
  EXPECT_EQ(recorder_.wait_for(1), (std::vector<std::vector<std::string>>{{"https://last"}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(recorder_.starts().size(), 1u);
}

TEST_F(OpenUrlTest, AnOpenerThatCannotStartIsTheCommandsFailure) {
  std::filesystem::remove(recorder_.bin() / "xdg-open");
  ScopedEnv no_opener("PATH", recorder_.bin().string());
  const auto answer = app_form("open_url", {{"url", "https://example.org"}});
  ASSERT_FALSE(answer.ok);
  const auto error = json::parse(answer.text);
  EXPECT_EQ(error.at("kind"), "other");
  EXPECT_NE(error.at("message").get<std::string>().find("xdg-open"), std::string::npos) << answer.text;
}

TEST_F(MobileCommandsTest, SetupPushSendsNothingOnTheDesktop) {
  EXPECT_EQ(app_form("setup_push", json::object()), resolved("null"));
  login();
  EXPECT_EQ(app_form("setup_push", json::object()), resolved("null"));
  EXPECT_TRUE(server().requests("/api/v1/devices/push").empty());
  EXPECT_FALSE(server().requests("/api/v1/auth/login").empty());  // the log does record this host's requests
}

}  // namespace
}  // namespace korvallin::testing
