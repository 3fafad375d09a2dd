// The window's browser as the launcher starts it: the app's profile, window size and the options' test switches.
#pragma once

#include <filesystem>

#include "error.hpp"
#include "shell/chromium/browser_process.hpp"
#include "shell/launch.hpp"

namespace korvallin::shell::chromium {

Result<BrowserProcess> launch_app_browser(const LaunchOptions& options, const std::filesystem::path& data_dir);

}  // namespace korvallin::shell::chromium
