#include "app/context.hpp"

namespace korvallin::app {

AppContext::AppContext(const FrontendAssets& assets, std::string_view server_url)
    : window_(main_window()),
      deep_link_schemes_{std::string(kDeepLinkScheme)},
      policy_text_(configured_policy(server_url).text()),
      assets_(assets, configured_policy(server_url)),
      access_(AccessTable::resolve(shell_manifests(), main_window_capability(), {window_.label})) {}

}  // namespace korvallin::app
