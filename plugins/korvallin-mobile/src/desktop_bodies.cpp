#include "desktop_bodies.hpp"

#include "core/process/spawn_detached.hpp"
#include "records.hpp"

namespace korvallin::mobile {

Json prepare_webrtc_audio() {
  return to_json(WebrtcAudioState{.ready = true, .detail = "desktop", .last_grant = "n/a"});
}

Json get_device_diagnostics() {
  return to_json(DeviceDiagnostics{.model = "desktop",
                                   .manufacturer = "n/a",
                                   .device = "n/a",
                                   .android_version = "n/a",
                                   .sdk_int = 0,
                                   .webview_package = "",
                                   .chrome_client = "",
                                   .native_record_audio = true});
}

Json get_webview_mic_diag() {
  return to_json(WebviewMicDiag{.last_grant = "desktop",
                                .request_count = 0,
                                .last_resources = "",
                                .last_deny_reason = "",
                                .last_cancel_reason = "",
                                .chrome_client = "",
                                .native_record_audio = true});
}

bool is_web_link(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

MobileResult open_url(const std::string& url) {
  if (!is_web_link(url)) return std::unexpected(MobileError{"unsupported_url"});
  // The link is one argument of the opener; no shell reads it.
  if (auto started = spawn_detached({"xdg-open", url}); !started) {
    return std::unexpected(MobileError{started.error().display()});
  }
  return Json(nullptr);
}

}  // namespace korvallin::mobile
