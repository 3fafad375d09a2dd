// The application context the shell is built from: identity, window, assets and permissions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/access_table.hpp"
#include "app/asset_resolver.hpp"
#include "app/config.hpp"
#include "app/frontend_assets.hpp"
#include "app/window_icon.hpp"

namespace korvallin::app {

// Immutable once built; every method may be called from any thread.
class AppContext {
 public:
  // `server_url`: the server the host talks to, which the page policy lets the page reach.
  AppContext(const FrontendAssets& assets, std::string_view server_url);

  const WindowConfig& window() const { return window_; }
  std::string_view product_name() const { return kProductName; }
  std::string_view version() const { return kVersion; }
  std::string_view identifier() const { return kIdentifier; }
  const std::vector<std::string>& deep_link_schemes() const { return deep_link_schemes_; }
  std::string_view page_origin() const { return kPageOrigin; }
  // The configured policy, before a served page adds its nonces and hashes.
  const std::string& content_security_policy() const { return policy_text_; }
  // 32 x 32 RGBA pixels, rows from the top.
  std::span<const std::uint8_t> window_icon() const { return kWindowIcon; }

  // An embedded file for a request path of the page origin (fallbacks to the application page).
  std::optional<ResolvedAsset> resolve_asset(std::string_view url_path) const { return assets_.resolve(url_path); }

  // Whether the window may invoke the group command "plugin:<group>|<command>".
  bool plugin_command_allowed(std::string_view qualified_name, std::string_view window_label) const {
    return access_.allows(qualified_name, window_label);
  }

 private:
  WindowConfig window_;
  std::vector<std::string> deep_link_schemes_;
  std::string policy_text_;
  AssetResolver assets_;
  AccessTable access_;
};

// The context over the front end embedded in this executable.
AppContext generate_context(std::string_view server_url);

}  // namespace korvallin::app
