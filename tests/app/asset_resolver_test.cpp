// Serving the embedded front end: lookups, fallbacks, media types and the per-page policy.
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/context.hpp"
#include "app/fixture_context.hpp"
#include "app/mime.hpp"

namespace korvallin::app {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kIndexHash = "'sha256-d8kj2Z/o8j6KPCDnQxseVvLYPG1UKKiIOdgS2xEvncU='";
constexpr std::string_view kToolHash = "'sha256-okTvbIT0txszY0vhykGCLZjlOmYz/U1nGcmTWYnl4q4='";
// Script files in key order: /assets/app-Fx1.js, /assets/chunk-Ab2.js.
constexpr std::string_view kGlobalHashes =
    "'sha256-tgX308Qj+6DTReOnBq174BoPT2uWAFGIn9WMBsPWN8Q=' 'sha256-YbVIay1/lEpzfhABkYK7OhFfdXaFJHzG42tU2lLB044='";

std::string fixture(std::string_view relative) {
  std::ifstream in(std::string(FIXTURE_DIR) + "/" + std::string(relative), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The sources of one directive of a policy header, or nullopt when it has none.
std::optional<std::string> directive(const std::string& policy, std::string_view name) {
  std::smatch match;
  if (!std::regex_search(policy, match, std::regex("(^|; )" + std::string(name) + " ([^;]*)"))) return std::nullopt;
  return match[2].str();
}

std::vector<std::string> nonces(const std::string& sources) {
  std::vector<std::string> out;
  const std::regex nonce("'nonce-([0-9]+)'");
  for (auto it = std::sregex_iterator(sources.begin(), sources.end(), nonce); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

struct Case {
  const char* path;
  const char* file;  // fixture file whose bytes answer
  const char* mime;
};

constexpr Case kCases[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"", "index.html", "text/html; charset=utf-8"},
    {"/index.html?preview-calls=", "index.html", "text/html; charset=utf-8"},
    {"/index.html#top", "index.html", "text/html; charset=utf-8"},
    {"/settings", "index.html", "text/html; charset=utf-8"},
    {"/assets/", "index.html", "text/html; charset=utf-8"},
    {"/Index.html", "index.html", "text/html; charset=utf-8"},
    {"/help", "help/index.html", "text/html; charset=utf-8"},
    {"/help/", "help/index.html", "text/html; charset=utf-8"},
    {"/audio/facebook%2Dcall.mp3", "audio/facebook-call.mp3", "audio/mpeg"},
    {"/assets/app-Fx1.js", "assets/app-Fx1.js", "text/javascript; charset=utf-8"},
    {"/assets/app-Fx1.css", "assets/app-Fx1.css", "text/css; charset=utf-8"},
    {"/icons/logo-mark.png", "icons/logo-mark.png", "image/png"},
    {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
    {"assets/app-Fx1.js", "assets/app-Fx1.js", "text/javascript; charset=utf-8"},
    // The developer login page is not embedded.
    {"/dev-call-login.html", "index.html", "text/html; charset=utf-8"},
    {"/dev-call-login", "index.html", "text/html; charset=utf-8"},
    // Paths that can name no file end on the application page.
    {"/assets/%2E%2E/icons/logo-mark.png", "index.html", "text/html; charset=utf-8"},
    {"/icons/../icons/logo-mark.png", "index.html", "text/html; charset=utf-8"},
    {"/icons/logo-mark.png%00", "index.html", "text/html; charset=utf-8"},
    {"/icons/logo-mark.png%00.html", "index.html", "text/html; charset=utf-8"},
    {"/audio/facebook%2", "index.html", "text/html; charset=utf-8"},
    {"/audio/facebook%zzcall.mp3", "index.html", "text/html; charset=utf-8"},
};

TEST(AssetResolverTest, PathsFallBackToTheApplicationPage) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("path '") + c.path + "'");
    const auto asset = fixture_context().resolve_asset(c.path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->body, fixture(c.file));
    EXPECT_EQ(asset->mime, c.mime);
    EXPECT_EQ(asset->csp.has_value(), std::string_view(c.file).ends_with(".html"));
  }
}

TEST(AssetResolverTest, IdenticalFilesShareOneStream) {
  const auto& files = embedded_frontend().files;
  const auto stream_of = [&](std::string_view key) {
    return std::ranges::find(files, key, &EmbeddedFile::key)->brotli.data();
  };
  EXPECT_EQ(stream_of("/icons/logo-mark.png"), stream_of("/assets/logo-mark-Cp3.png"));
  EXPECT_NE(stream_of("/icons/logo-mark.png"), stream_of("/audio/facebook-call.mp3"));
  EXPECT_EQ(fixture_context().resolve_asset("/assets/logo-mark-Cp3.png")->body, fixture("icons/logo-mark.png"));
}

TEST(AssetResolverTest, ApplicationPagePolicyAddsScriptHashesOnly) {
  const std::string csp = *fixture_context().resolve_asset("/")->csp;
  const std::string configured = fixture_context().content_security_policy();
  EXPECT_THAT(csp, StartsWith(configured.substr(0, configured.find("; script-src"))));
  const auto script = directive(csp, "script-src");
  ASSERT_TRUE(script.has_value());
  EXPECT_THAT(*script, EndsWith(std::string(kGlobalHashes) + " " + std::string(kIndexHash)));
  EXPECT_THAT(*script, StartsWith("'self' "));
  EXPECT_TRUE(nonces(csp).empty());
  EXPECT_FALSE(directive(csp, "style-src").has_value());
}

TEST(AssetResolverTest, StyledPageGetsFreshNonceForEveryStyle) {
  const auto first = fixture_context().resolve_asset("/tool.html");
  const auto second = fixture_context().resolve_asset("/tool.html");
  ASSERT_TRUE(first && second);
  const auto style = directive(*first->csp, "style-src");
  ASSERT_TRUE(style.has_value());
  const auto numbers = nonces(*style);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(*style, "'self' 'nonce-" + numbers[0] + "' 'nonce-" + numbers[1] + "'");
  EXPECT_NE(numbers[0], numbers[1]);
  EXPECT_THAT(first->body, HasSubstr("<style nonce=\"" + numbers[0] + "\">body { margin: 0; }"));
  EXPECT_THAT(first->body, HasSubstr("<STYLE nonce=\"" + numbers[1] + "\" media=\"print\">"));
  EXPECT_THAT(first->body, Not(HasSubstr("__KORVALLIN")));
  EXPECT_THAT(*directive(*first->csp, "script-src"), EndsWith(std::string(kToolHash)));
  EXPECT_NE(nonces(*second->csp), numbers);
}

TEST(AssetResolverTest, BrokenStreamCountsAsMissing) {
  const EmbeddedFile& index = *std::ranges::find(embedded_frontend().files, "/index.html", &EmbeddedFile::key);
  const EmbeddedFile files[] = {{"/broken.js", "not brotli", 10, {}}, index};
  const AssetResolver resolver(FrontendAssets{files, {}}, configured_policy(kFixtureServerUrl));
  const auto asset = resolver.resolve("/broken.js");
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(asset->body, fixture("index.html"));

  const EmbeddedFile without_page[] = {files[0]};
  EXPECT_FALSE(AssetResolver(FrontendAssets{without_page, {}}, configured_policy(kFixtureServerUrl)).resolve("/").has_value());
}

TEST(AssetResolverTest, MimeTypes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/a.mjs", "text/javascript; charset=utf-8"}, {"/a.json", "application/json"},
      {"/a.JPG", "image/jpeg"},                     {"/a.jpeg", "image/jpeg"},
      {"/a.gif", "image/gif"},                      {"/a.webp", "image/webp"},
      {"/a.svg", "image/svg+xml"},                  {"/a.ico", "image/x-icon"},
      {"/a.ogg", "audio/ogg"},                      {"/a.wav", "audio/wav"},
      {"/f.woff", "font/woff"},                     {"/f.woff2", "font/woff2"},
      {"/f.ttf", "font/ttf"},                       {"/f.otf", "font/otf"},
      {"/a.txt", "text/plain; charset=utf-8"},      {"/a.wasm", "application/wasm"},
      {"/a.js.map", "application/json"},            {"/a.bin", "application/octet-stream"},
      {"/v1.2/readme", "application/octet-stream"}, {"/noext", "application/octet-stream"},
  };
  for (const auto& [key, mime] : cases) EXPECT_EQ(mime_type(key), mime) << key;
}

}  // namespace
}  // namespace korvallin::app
