#include "app/asset_resolver.hpp"

#include <algorithm>
#include <vector>

#include <brotli/decode.h>

#include "app/asset_path.hpp"
#include "app/mime.hpp"
#include "app/page_policy.hpp"

namespace korvallin::app {
namespace {

constexpr std::string_view kAppPage = "/index.html";

// Every request decompresses afresh: no plain copy of a file outlives its response.
std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string plain(file.plain_size, '\0');
  std::size_t size = plain.size();
  const auto result = BrotliDecoderDecompress(file.brotli.size(), reinterpret_cast<const uint8_t*>(file.brotli.data()),
                                              &size, reinterpret_cast<uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != plain.size()) return std::nullopt;
  return plain;
}

std::vector<std::string> candidate_keys(std::string_view url_path) {
  std::vector<std::string> keys;
  if (auto key = requested_key(url_path)) {
    keys = {*key + ".html", *key + "/index.html"};
    keys.insert(keys.begin(), std::move(*key));
  }
  keys.emplace_back(kAppPage);
  return keys;
}

}  // namespace

const EmbeddedFile* AssetResolver::find(std::string_view key) const {
  const auto it = std::ranges::lower_bound(assets_.files, key, {}, &EmbeddedFile::key);
  return it != assets_.files.end() && it->key == key ? &*it : nullptr;
}

std::optional<ResolvedAsset> AssetResolver::serve(const EmbeddedFile& file) const {
  auto body = decompress(file);
  if (!body) return std::nullopt;
  ResolvedAsset asset{std::move(*body), std::string(mime_type(file.key)), std::nullopt};
  if (file.key.ends_with(".html")) {
    asset.csp = seal_page(asset.body, policy_, assets_.global_hashes, file.page_hashes);
    if (!asset.csp) return std::nullopt;
  }
  return asset;
}

std::optional<ResolvedAsset> AssetResolver::resolve(std::string_view url_path) const {
  for (const auto& key : candidate_keys(url_path)) {
    const EmbeddedFile* file = find(key);
    if (file == nullptr) continue;
    if (auto asset = serve(*file)) return asset;
  }
  return std::nullopt;
}

}  // namespace korvallin::app
