// Answers requests of the page origin from the embedded front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/csp.hpp"
#include "app/frontend_assets.hpp"

namespace korvallin::app {

struct ResolvedAsset {
  std::string body;
  std::string mime;
  std::optional<std::string> csp;  // the Content-Security-Policy header, HTML pages only
};

// Read-only after construction; `resolve` may be called from any thread.
class AssetResolver {
 public:
  AssetResolver(const FrontendAssets& assets, ContentSecurityPolicy policy)
      : assets_(assets), policy_(std::move(policy)) {}

  // Tries the key, key + ".html", key + "/index.html", then "/index.html"; the first file that
  // exists and decompresses is served. Nullopt when even "/index.html" cannot be.
  std::optional<ResolvedAsset> resolve(std::string_view url_path) const;

 private:
  const EmbeddedFile* find(std::string_view key) const;
  std::optional<ResolvedAsset> serve(const EmbeddedFile& file) const;

  FrontendAssets assets_;
  ContentSecurityPolicy policy_;
};

}  // namespace korvallin::app
