// The script injected before any page script: window.__KORVALLIN_IPC__ over the DevTools binding.
#pragma once

#include <string>

namespace korvallin::shell::chromium {

struct BridgeScriptParams {
  std::string app_origin;
  std::string binding_name;  // the Runtime.addBinding function; the script hides it from the page
  std::string deliver_name;  // the host calls window[deliver_name](message) with answers and events
  std::string key;           // random per launch; the host refuses messages without it
  std::string title;         // the window caption (app mode shows the document title)
  int min_width = 0;         // inner size below which the host is told to restore the minimum
  int min_height = 0;
};

std::string bridge_script(const BridgeScriptParams& params);

// A fresh random token for the key and the hidden names (hex, 128 bits).
std::string random_token();

// The function (for Runtime.callFunctionOn) that hands its one argument, a message, to the bridge.
std::string deliver_function(const std::string& deliver_name);

}  // namespace korvallin::shell::chromium
