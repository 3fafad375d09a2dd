// The events a phone's side of the bridge raises; the desktop raises none of them, and the
// page subscribes to them only on a phone.
#pragma once

#include <array>
#include <string_view>

namespace korvallin::mobile {

inline constexpr std::array<std::string_view, 9> kPluginEvents = {
    "fcm_token",           "push_received",        "push_opened",    "call_action",   "telecom_call_event",
    "pending_call_unlock", "screen_capture_frame", "app_background", "app_foreground",
};

}  // namespace korvallin::mobile
