#include "app/permission_manifests.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace korvallin::app {
namespace {

struct MobileCommand {
  std::string_view name;
  bool camel_twin;  // the permission also allows the camelCase form of the name
};

// The mobile bridge's 34 allow permissions.
constexpr MobileCommand kMobileCommands[] = {
    {"check_camera_permission", false},       {"check_contacts_permission", false},
    {"check_media_permission", false},        {"check_notification_permission", false},
    {"check_record_audio_permission", false}, {"end_telecom_call", true},
    {"get_device_diagnostics", true},         {"get_fcm_token", false},
    {"get_pending_call", true},               {"get_webview_mic_diag", true},
    {"is_screen_capture_supported", false},   {"list_device_contacts", false},
    {"list_device_media", false},             {"pick_device_contact", false},
    {"prepare_webrtc_audio", true},           {"read_device_media", false},
    {"register_listener", true},              {"remove_listener", true},
    {"report_incoming_call", true},           {"request_camera_permission", false},
    {"request_contacts_permission", false},   {"request_media_permission", false},
    {"request_notification_permission", false}, {"request_record_audio_permission", false},
    {"set_notification_context", false},      {"set_telecom_call_active", true},
    {"set_telecom_muted", true},              {"set_telecom_speaker", true},
    {"setup_push", true},                     {"setup_telecom", true},
    {"start_screen_capture", false},          {"start_telecom_outgoing_call", true},
    {"stop_incoming_call_alert", true},       {"stop_screen_capture", false},
};

// Every allow permission but the three screen-capture ones.
constexpr std::string_view kMobileDefaults[] = {
    "get_fcm_token", "get_pending_call", "check_notification_permission", "request_notification_permission",
    "check_contacts_permission", "request_contacts_permission", "check_record_audio_permission",
    "request_record_audio_permission", "check_camera_permission", "request_camera_permission",
    "check_media_permission", "request_media_permission", "set_notification_context", "pick_device_contact",
    "list_device_contacts", "list_device_media", "read_device_media", "register_listener", "remove_listener",
    "prepare_webrtc_audio", "get_webview_mic_diag", "get_device_diagnostics", "setup_push", "setup_telecom",
    "report_incoming_call", "start_telecom_outgoing_call", "end_telecom_call", "stop_incoming_call_alert",
    "set_telecom_call_active", "set_telecom_speaker", "set_telecom_muted",
};

std::string permission_id(std::string_view command) {
  std::string id = "allow-" + std::string(command);
  std::ranges::replace(id, '_', '-');
  return id;
}

std::string camel_case(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (const char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::vector<std::string> default_ids(std::initializer_list<std::string_view> commands) {
  std::vector<std::string> ids;
  for (const auto command : commands) ids.push_back(permission_id(command));
  return ids;
}

// A group whose every command has one allow permission naming it alone.
PermissionManifest plain_manifest(std::string group, std::initializer_list<std::string_view> commands,
                                  std::vector<std::string> default_set) {
  PermissionManifest manifest{std::move(group), {}, std::move(default_set)};
  for (const auto command : commands) manifest.permissions.push_back({permission_id(command), {std::string(command)}});
  return manifest;
}

PermissionManifest mobile_manifest() {
  PermissionManifest manifest{"korvallin-mobile", {}, {}};
  for (const auto& command : kMobileCommands) {
    CommandPermission permission{permission_id(command.name), {}};
    if (command.camel_twin) permission.commands.push_back(camel_case(command.name));
    permission.commands.emplace_back(command.name);
    manifest.permissions.push_back(std::move(permission));
  }
  for (const auto command : kMobileDefaults) manifest.default_set.push_back(permission_id(command));
  return manifest;
}

}  // namespace

// Of the shell's core groups only "event" has commands here; the others offer none in this shell.
std::vector<PermissionManifest> shell_manifests() {
  return {
      {"core", {}, {"core:event:default"}},
      plain_manifest("core:event", {"listen", "unlisten", "emit", "emit_to"},
                     default_ids({"listen", "unlisten", "emit", "emit_to"})),
      plain_manifest("deep-link", {"get_current", "register", "unregister", "is_registered"},
                     default_ids({"get_current"})),
      plain_manifest("global-shortcut", {"register", "register_all", "unregister", "unregister_all", "is_registered"}, {}),
      mobile_manifest(),
  };
}

std::vector<PermissionRef> main_window_capability() {
  return {
      {"core", "default"},
      {"deep-link", "default"},
      {"global-shortcut", "allow-is-registered"},
      {"global-shortcut", "allow-register"},
      {"global-shortcut", "allow-unregister"},
      {"korvallin-mobile", "default"},
  };
}

}  // namespace korvallin::app
