// What the bridge's commands do on the desktop, where there is no phone behind them:
// fixed answers and fixed failures, and opening web links in the user's browser.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::mobile {

// A body's failure: one text, shown as it stands.
struct MobileError {
  std::string text;
};

using MobileResult = std::expected<Json, MobileError>;

// A body that drops its arguments and answers `value`.
inline auto answers(Json value) {
  return [value = std::move(value)](const auto&...) -> MobileResult { return value; };
}

// A body that drops its arguments and fails with `text`.
inline auto fails(std::string_view text) {
  return [text = std::string(text)](const auto&...) -> MobileResult { return std::unexpected(MobileError{text}); };
}

Json prepare_webrtc_audio();
Json get_device_diagnostics();
Json get_webview_mic_diag();

// Only "http://" and "https://" links, matched byte for byte, are handed to the system's opener.
bool is_web_link(std::string_view url);

// Starts the desktop's link opener with `url` as its one argument and does not wait for it.
MobileResult open_url(const std::string& url);

}  // namespace korvallin::mobile
