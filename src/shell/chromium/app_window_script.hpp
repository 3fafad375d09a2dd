// The script that makes the page's window behave as an application window rather than a browser tab.
#pragma once

#include <string>

namespace korvallin::shell::chromium {

// `developer_tools`: the DevTools shortcuts and Chromium's page menu (with "Inspect") stay usable.
std::string app_window_script(const std::string& app_origin, bool developer_tools);

}  // namespace korvallin::shell::chromium
