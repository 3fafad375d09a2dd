// The application's fixed configuration: identity, window, content-security policy, deep links.
#pragma once

#include <string>
#include <string_view>

#include "app/csp.hpp"

namespace korvallin::app {

struct WindowConfig {
  std::string label, title, url;
  int width, height, min_width, min_height;
  bool center;
};

inline constexpr std::string_view kProductName = "TARNIVElkos";
inline constexpr std::string_view kVersion = "0.0.79";
inline constexpr std::string_view kIdentifier = "com.korvallin.app";
inline constexpr std::string_view kDeepLinkScheme = "tarnivelkos";
inline constexpr std::string_view kMainWindowLabel = "main";
// The origin the shell serves the embedded front end from (a secure context, not "localhost").
inline constexpr std::string_view kPageOrigin = "https://app.korvallin.internal";

WindowConfig main_window();

// The policy of every served page before its own nonces and hashes are added. The page may reach
// the server at `server_url` (its origin and its socket's), the service's conference and media
// hosts, and run scripts only from itself and the build's hosted-conference domains.
ContentSecurityPolicy configured_policy(std::string_view server_url);

}  // namespace korvallin::app
