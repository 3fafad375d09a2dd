// The embedded front end as the asset generator emits it: sorted file table and CSP hash sources.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korvallin::app {

// A CSP hash source ("'sha256-...'") and the directive it belongs to ("script-src").
struct CspHashSource {
  std::string_view directive;
  std::string_view source;
};

struct EmbeddedFile {
  std::string_view key;      // "/" + path relative to the build output
  std::string_view brotli;   // one whole Brotli stream; identical files share it
  std::size_t plain_size;
  std::span<const CspHashSource> page_hashes;  // inline scripts of an HTML page
};

struct FrontendAssets {
  std::span<const EmbeddedFile> files;          // ascending byte order of key
  std::span<const CspHashSource> global_hashes;  // one per script file, by key
};

// Placeholders the generator writes into pages; each occurrence gets a fresh nonce when served.
inline constexpr std::string_view kScriptNoncePlaceholder = "__KORVALLIN_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__KORVALLIN_STYLE_NONCE__";

// Defined by the generated table source linked into the program.
const FrontendAssets& embedded_frontend();

}  // namespace korvallin::app
