// The bridge's commands, one row each: name, plugin form, argument readers in reading order,
// and the desktop body. The application's dispatcher and the plugin both register from it.
#pragma once

#include <initializer_list>
#include <string_view>
#include <tuple>

#include "desktop_bodies.hpp"
#include "dispatch/args.hpp"

namespace korvallin::mobile {

enum class PluginForm { in_table, app_only };
// `as_task`: the body starts a program, so it does not hold up the quick answers.
enum class Runs { at_once, as_task };

template <class Readers, class Body>
struct CommandRow {
  std::string_view name;
  PluginForm plugin;
  Runs runs;
  Readers readers;
  Body body;
};

// Calls `visit(row)` for every command; rows differ in type, so the visitor is generic.
template <class Visit>
void visit_commands(Visit&& visit) {
  namespace arg = dispatch::arg;
  constexpr auto plugin = PluginForm::in_table;
  const auto row = [&](std::string_view name, PluginForm form, auto readers, auto body, Runs runs = Runs::at_once) {
    visit(CommandRow<decltype(readers), decltype(body)>{name, form, runs, std::move(readers), std::move(body)});
  };
  const auto no_args = std::tuple<>{};

  row("check_notification_permission", plugin, no_args, answers(true));
  for (std::string_view name :
       {"check_camera_permission", "check_contacts_permission", "check_media_permission",
        "check_record_audio_permission", "request_notification_permission", "request_camera_permission",
        "request_contacts_permission", "request_media_permission", "request_record_audio_permission",
        "setup_telecom", "is_screen_capture_supported", "start_screen_capture"}) {
    row(name, plugin, no_args, answers(false));
  }
  row("start_telecom_outgoing_call", plugin,
      std::tuple{arg::str("callId"), arg::str("peerUserId"), arg::str("displayName")}, answers(false));
  for (std::string_view name : {"end_telecom_call", "set_telecom_call_active", "stop_incoming_call_alert"}) {
    row(name, plugin, std::tuple{arg::str("callId")}, answers(nullptr));
  }
  row("set_telecom_speaker", plugin, std::tuple{arg::str("callId"), arg::boolean("speaker")}, answers(nullptr));
  row("set_telecom_muted", plugin, std::tuple{arg::str("callId"), arg::boolean("muted")}, answers(nullptr));
  row("report_incoming_call", plugin,
      std::tuple{arg::str("callId"), arg::str("fromUserId"), arg::str("callerName"), arg::str("sdp"),
                 arg::str("avatarUrl")},
      answers(false));
  row("get_pending_call", plugin, no_args, answers(Json::object()));
  row("stop_screen_capture", plugin, no_args, answers(nullptr));
  row("set_secure_screen", PluginForm::app_only, std::tuple{arg::boolean("enabled")}, answers(nullptr));

  row("list_device_media", plugin, std::tuple{arg::opt_u32("limit")}, answers(Json::array()));
  row("read_device_media", plugin, std::tuple{arg::str("uri")}, fails("device media is only available on Android"));
  row("list_device_contacts", plugin, no_args, answers(Json::array()));
  row("pick_device_contact", plugin, no_args, fails("contact picker is only available on Android"));
  row("save_image_to_gallery", plugin, std::tuple{arg::bytes("bytes"), arg::str("fileName"), arg::str("mime")},
      fails("save_image_to_gallery is only available on mobile"));

  row("share_text", plugin, std::tuple{arg::str("text"), arg::opt_str("title")},
      fails("native share is only available on Android"));
  row("open_url", plugin, std::tuple{arg::str("url")}, [](const std::string& url) { return open_url(url); },
      Runs::as_task);

  row("prepare_webrtc_audio", plugin, no_args, [] -> MobileResult { return prepare_webrtc_audio(); });
  row("get_device_diagnostics", plugin, no_args, [] -> MobileResult { return get_device_diagnostics(); });
  row("get_webview_mic_diag", plugin, no_args, [] -> MobileResult { return get_webview_mic_diag(); });

  // The desktop has no push token: nothing to hand out, nothing to register with the server.
  row("get_fcm_token", plugin, no_args, answers(nullptr));
  row("set_notification_context", plugin, std::tuple{arg::opt_str("chatId")}, answers(nullptr));
  row("setup_push", PluginForm::app_only, no_args, answers(nullptr));
}

}  // namespace korvallin::mobile
