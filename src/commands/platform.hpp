// Platform questions the page asks of the host, and the screen capture of calls.
// Thread rules: the commands run inline; the capture thread emits "screen-video-frame" itself.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.hpp"
#include "shell/shell.hpp"

namespace korvallin::commands {

// The page's event of each captured frame.
inline constexpr std::string_view kScreenFrameEvent = "screen-video-frame";

struct PlatformOptions {
  std::shared_ptr<shell::AppHandle> app;  // receives the capture frames
  std::filesystem::path machine_id_file = "/etc/machine-id";
};

// This application's identifier of the machine: a UUID derived from the machine-id file the way
// sd_id128_get_machine_app_specific does, since the raw id is confidential to the system.
// None when the file is missing, unreadable or not 32 hexadecimal digits.
std::optional<std::string> app_machine_id(const std::filesystem::path& machine_id_file);

// client_platform, app_version, account_machine_id, list_capture_sources,
// start_screen_video_capture, stop_screen_video_capture.
void register_platform(dispatch::Dispatcher& d, PlatformOptions options);

}  // namespace korvallin::commands
