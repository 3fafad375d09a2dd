// Which paused requests of the window's page are served, let through, or turned away.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/context.hpp"
#include "shell/chromium/page_requests.hpp"

namespace korvallin::shell::chromium {
namespace {

using nlohmann::json;

const app::FrontendAssets kNoAssets{};

class PageRequestsTest : public ::testing::Test {
 protected:
  PageRequestsTest() : context_(kNoAssets, "http://127.0.0.1:8080") {
    scope_ = RequestScope{&context_, std::string(context_.page_origin()), "/nonexistent/media_cache", "TOP"};
  }

  RequestDecision decide(const std::string& url, const std::string& method = "GET", const std::string& frame = "TOP") {
    return decide_request(scope_,
                          {{"requestId", "r1"}, {"frameId", frame}, {"request", {{"url", url}, {"method", method}}}});
  }
  int status(const RequestDecision& d) { return std::get<Fulfil>(d).response.status; }

  app::AppContext context_;
  RequestScope scope_;
};

TEST_F(PageRequestsTest, TheAppOriginIsAlwaysAnsweredByTheHost) {
  EXPECT_EQ(status(decide("https://app.korvallin.internal/missing.js")), 404);
  EXPECT_EQ(status(decide("https://app.korvallin.internal/index.html", "POST")), 405);
  const auto media = decide("https://app.korvallin.internal/__media/%2Fetc%2Fpasswd");
  ASSERT_TRUE(std::holds_alternative<ReadMedia>(media));
  EXPECT_EQ(read_media(scope_, std::get<ReadMedia>(media)).status, 404);
  // Even from a sub-frame, the app origin never reaches the network.
  EXPECT_TRUE(std::holds_alternative<Fulfil>(decide("https://app.korvallin.internal/x", "GET", "CHILD")));
}

TEST_F(PageRequestsTest, DocumentsOfOtherOriginsLeaveTheWindowOrLoadInFrames) {
  const auto top = decide("https://example.com/page");
  ASSERT_TRUE(std::holds_alternative<BlockNavigation>(top));
  EXPECT_EQ(std::get<BlockNavigation>(top).url, "https://example.com/page");
  // A look-alike host is another origin.
  EXPECT_TRUE(std::holds_alternative<BlockNavigation>(decide("https://app.korvallin.internal.evil.example/")));
  EXPECT_TRUE(std::holds_alternative<LetThrough>(decide("https://call.example/room", "GET", "CHILD")));
}

TEST_F(PageRequestsTest, FulfilmentCarriesStatusHeadersAndBase64Body) {
  const auto params = fulfil_params("r9", HttpResponse{206, {{"Content-Range", "bytes 0-1/4"}}, "ab"});
  EXPECT_EQ(params, json({{"requestId", "r9"},
                          {"responseCode", 206},
                          {"responseHeaders", {{{"name", "Content-Range"}, {"value", "bytes 0-1/4"}}}},
                          {"body", "YWI="}}));
}

TEST(StartResponsesTest, TheFirstDocumentAndItsFilesAreAnsweredAsTheyWouldBeOnRequest) {
  const app::AppContext context(app::embedded_frontend(), "http://127.0.0.1:8080");
  const RequestScope scope{&context, std::string(context.page_origin()), "/nonexistent/media_cache", "TOP"};
  const auto prepared = prepare_start_responses(scope, "/index.html");
  ASSERT_GE(prepared.size(), 3u);  // the document, its script and its style sheet at least
  EXPECT_EQ(prepared[0].first, scope.app_origin + "/index.html");
  for (const auto& [url, params] : prepared) {
    SCOPED_TRACE(url);
    const json answer = json::parse(with_request_id("r7", params));
    const auto decision = decide_request(scope, {{"request", {{"url", url}, {"method", "GET"}}}});
    const json expected = fulfil_params("r7", std::get<Fulfil>(decision).response);
    // A page carries a fresh nonce in its body and policy each time it is served.
    if (url.ends_with(".html")) {
      EXPECT_EQ(answer["requestId"], "r7");
      EXPECT_EQ(answer["responseCode"], 200);
    } else {
      EXPECT_EQ(answer, expected);
    }
  }
}

}  // namespace
}  // namespace korvallin::shell::chromium
