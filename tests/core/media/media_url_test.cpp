// Which media URLs are fetched and by what text, the cache file names and the MIME guesses.
#include <gtest/gtest.h>

#include <string>

#include "core/media/media_fetch.hpp"
#include "core/media/media_url.hpp"
#include "core/media/siphash.hpp"

namespace korvallin::media {
namespace {

constexpr const char* kBase = "https://srv.example:8443/";
constexpr const char* kResolved = "https://srv.example:8443";

std::string resolved(std::string_view url, std::string_view base = kBase) {
  auto r = resolve_media_url(base, url);
  if (!r) return "refused: " + r.error().display();
  return *r;
}

TEST(ResolveMediaUrlTest, AcceptsOnlyUploadsOfTheServerAndRebuildsThemOnItsBase) {
  const std::string same = std::string(kResolved) + "/uploads/a/b.png";
  const std::string refused = "refused: media url is not allowed";
  struct Case { const char* url; std::string want; };
  const Case cases[] = {
      {"/uploads/a/b.png", same},
      {"  /uploads/a/b.png\n", same},
      {"https://srv.example/uploads/a/b.png", same},
      {"https://SRV.Example/uploads/a/b.png", same},
      {"http://cdn.srv.example:1/uploads/a/b.png#frag", same},
      {"https://user:secret@srv.example/uploads/a/b.png", same},
      {"https://srv.example/uploads/x/../a/b.png", same},
      {"https://srv.example\\uploads\\a\\b.png", same},
      {"https://korvallin.example/uploads/a/b.png", same},
      {"http://localhost:3000/uploads/x.png?a=1&b=.c#f", std::string(kResolved) + "/uploads/x.png?a=1&b=.c"},
      {"http://127.0.0.1/uploads/x?", std::string(kResolved) + "/uploads/x?"},
      {"http://[::1]:9/uploads/x", std::string(kResolved) + "/uploads/x"},
      {"http://[0:0:0:0:0:0:0:1]/uploads/x", std::string(kResolved) + "/uploads/x"},
      // The relative form is taken as it stands; the absolute one is percent-encoded.
      {"/uploads/a b.png", std::string(kResolved) + "/uploads/a b.png"},
      {"https://srv.example/uploads/a b.png", std::string(kResolved) + "/uploads/a%20b.png"},
      {"https://srv.example/uploads/\xD0\xB6.png", std::string(kResolved) + "/uploads/%D0%B6.png"},
      {"https://evil.example/uploads/a.png", refused},
      {"https://evilsrv.example/uploads/a.png", refused},
      {"https://srv.example.evil.com/uploads/a.png", refused},
      {"http://[::2]/uploads/a.png", refused},
      {"uploads/a.png", refused},
      {"//srv.example/uploads/a.png", refused},
      {"https://srv.example/other/a.png", refused},
      {"https://srv.example/uploads", refused},
      {"https://srv.example/uploads/../api/v1/users/me", refused},
      {"https://srv.example/uploads/%2e%2E/api", refused},
      {"javascript:alert(1)//uploads/", refused},
      {"file:///uploads/a.png", refused},
      // Dot segments and backslashes in the relative form would make libcurl fetch another path.
      {"/uploads/../api/v1/users/me", refused},
      {"/uploads/./a.png", refused},
      {"/uploads/%2e%2e/api", refused},
      {"/uploads/.%2E/api", refused},
      {"/uploads/a\\..\\..\\api", refused},
      {"/uploads/a/..?x", refused},
      {"/uploads/a?x=/../..", std::string(kResolved) + "/uploads/a?x=/../.."},
      {"/uploads/...", std::string(kResolved) + "/uploads/..."},
      {" \t\xE3\x80\x80", "refused: empty media url"},
      {"", "refused: empty media url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(resolved(c.url), c.want);
  }
}

TEST(ResolveMediaUrlTest, ABaseWithoutHostAcceptsOnlyLoopbackAndFixedHosts) {
  EXPECT_EQ(resolved("http://localhost/uploads/x", "not a url"), "not a url/uploads/x");
  EXPECT_EQ(resolved("https://www.korvallin.example/uploads/x", "not a url"), "not a url/uploads/x");
  EXPECT_EQ(resolved("https://srv.example/uploads/x", "not a url"), "refused: media url is not allowed");
}

TEST(SipHashTest, PublishedVectorsWithAZeroKey) {
  const auto hash = [](std::string_view text) {
    return siphash13(0, 0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  EXPECT_EQ(hash(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(hash(std::string_view("\0", 1)), 0x68a914128e01e473ULL);
  EXPECT_EQ(hash("siphash"), 0x8264ceeccb16bcbeULL);
  EXPECT_EQ(hash("digest-sip_hash"), 0xce31007e34130c0aULL);
}

TEST(MediaCachePathTest, SixteenHexDigitsAndTheExtensionOfThePath) {
  const std::filesystem::path dir = "/cache";
  struct Case { const char* url; const char* extension; };
  const Case cases[] = {
      {"https://srv.example/uploads/a/Photo.JPG", ".JPG"},
      {"https://srv.example/uploads/a/voice.ogg?v=1.5#t=.mp3", ".ogg"},
      {"http://127.0.0.1:1/uploads/a/noext", ".bin"},
      // The last dot lies in the host: no sub-directory is ever named.
      {"https://srv.example/uploads/a/noext", ".bin"},
      {"https://srv.example/uploads/a\\b.x\\y", ".bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto path = media_cache_path(dir, c.url);
    EXPECT_EQ(path.parent_path(), dir);
    EXPECT_EQ(path.extension().string(), c.extension);
    EXPECT_EQ(path.stem().string().size(), 16u);
    EXPECT_EQ(path.stem().string().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(media_cache_path(dir, c.url), path);
  }
  EXPECT_NE(media_cache_path(dir, "http://h/uploads/a.png"), media_cache_path(dir, "http://h/uploads/b.png"));
}

TEST(GuessMediaMimeTest, ByTheEndingOfThePathIgnoringCase) {
  struct Case { const char* url; const char* mime; };
  const Case cases[] = {
      {"/uploads/a.JPEG", "image/jpeg"}, {"/uploads/a.jpg?x.mp3", "image/jpeg"}, {"a.png#frag.gif", "image/png"},
      {"a.webp", "image/webp"}, {"a.Gif", "image/gif"}, {"a.m4v", "video/mp4"}, {"a.webm", "video/webm"},
      {"a.MOV", "video/quicktime"}, {"a.mp3", "audio/mpeg"}, {"a.m4a", "audio/mp4"}, {"a.aac", "audio/aac"},
      {"a.opus", "audio/ogg"}, {"a.ogg", "audio/ogg"}, {"a.txt", "application/octet-stream"},
      {"png", "application/octet-stream"}, {"", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(guess_media_mime(c.url), c.mime) << c.url;
}

TEST(MediaTypeOfTest, ThePartBeforeTheParametersOfAPrintableValue) {
  EXPECT_EQ(media_type_of("image/png; charset=binary"), "image/png");
  EXPECT_EQ(media_type_of(" \tTEXT/HTML ;x"), "TEXT/HTML");
  EXPECT_EQ(media_type_of("audio/ogg"), "audio/ogg");
  EXPECT_EQ(media_type_of("image/p\x80ng"), std::nullopt);
  EXPECT_EQ(media_type_of("image/png\x01"), std::nullopt);
  EXPECT_EQ(media_type_of(" ; charset=x"), std::nullopt);
  EXPECT_EQ(media_type_of(""), std::nullopt);
}

}  // namespace
}  // namespace korvallin::media
