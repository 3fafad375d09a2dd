// The records the bridge answers instead of a flag or a text; keys are written in field order.
#pragma once

#include <cstdint>
#include <string>

#include "error.hpp"

namespace korvallin::mobile {

struct WebrtcAudioState {
  bool ready = false;
  std::string detail;
  std::string last_grant;
};

struct DeviceDiagnostics {
  std::string model;
  std::string manufacturer;
  std::string device;
  std::string android_version;
  std::uint32_t sdk_int = 0;
  std::string webview_package;
  std::string chrome_client;
  bool native_record_audio = false;
};

struct WebviewMicDiag {
  std::string last_grant;
  std::uint32_t request_count = 0;
  std::string last_resources;
  std::string last_deny_reason;
  std::string last_cancel_reason;
  std::string chrome_client;
  bool native_record_audio = false;
};

Json to_json(const WebrtcAudioState& r);
Json to_json(const DeviceDiagnostics& r);
Json to_json(const WebviewMicDiag& r);

}  // namespace korvallin::mobile
