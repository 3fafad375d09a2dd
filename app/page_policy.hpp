// The content-security policy of one served page: fresh nonces and the page's hash sources.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/csp.hpp"
#include "app/frontend_assets.hpp"

namespace korvallin::app {

// Replaces every nonce placeholder in `html` by a fresh random number and answers `policy`
// extended for script-src and style-src with those nonces (page order) and the hash sources
// (global ones first). Nullopt when no random number can be drawn.
std::optional<std::string> seal_page(std::string& html, ContentSecurityPolicy policy,
                                     std::span<const CspHashSource> global_hashes,
                                     std::span<const CspHashSource> page_hashes);

}  // namespace korvallin::app
