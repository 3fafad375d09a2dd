#include "records.hpp"

namespace korvallin::mobile {

Json to_json(const WebrtcAudioState& r) {
  return {{"ready", r.ready}, {"detail", r.detail}, {"last_grant", r.last_grant}};
}

Json to_json(const DeviceDiagnostics& r) {
  return {{"model", r.model},
          {"manufacturer", r.manufacturer},
          {"device", r.device},
          {"android_version", r.android_version},
          {"sdk_int", r.sdk_int},
          {"webview_package", r.webview_package},
          {"chrome_client", r.chrome_client},
          {"native_record_audio", r.native_record_audio}};
}

Json to_json(const WebviewMicDiag& r) {
  return {{"last_grant", r.last_grant},
          {"request_count", r.request_count},
          {"last_resources", r.last_resources},
          {"last_deny_reason", r.last_deny_reason},
          {"last_cancel_reason", r.last_cancel_reason},
          {"chrome_client", r.chrome_client},
          {"native_record_audio", r.native_record_audio}};
}

}  // namespace korvallin::mobile
