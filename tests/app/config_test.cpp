// Identity, window and page policy of the application context.
#include <algorithm>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/context.hpp"
#include "app/fixture_context.hpp"

namespace korvallin::app {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(AppConfigTest, IdentityAndDeepLinks) {
  EXPECT_EQ(fixture_context().product_name(), "TARNIVElkos");
  EXPECT_EQ(fixture_context().version(), "0.0.79");
  EXPECT_EQ(fixture_context().identifier(), "com.korvallin.app");
  EXPECT_EQ(fixture_context().deep_link_schemes(), std::vector<std::string>{"tarnivelkos"});
}

TEST(AppConfigTest, MainWindow) {
  const WindowConfig& w = fixture_context().window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "TARNIVElkos");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1180, 760));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(860, 560));
  EXPECT_TRUE(w.center);
}

TEST(AppConfigTest, PolicyDirectivesInOrderWithoutEval) {
  const std::string d = SERVICE_DOMAIN, d2 = SERVICE_SECOND_DOMAIN, call = CALL_HOST_LABEL;
  const std::string self_and_page = "'self' https://app.korvallin.internal 'unsafe-inline'";
  auto hosts = [&](const std::string& scheme) {
    return scheme + "*." + d + ":* " + scheme + d + ":* " + scheme + call + "." + d2 + ":* " + scheme + call + "." +
           d + ":*";
  };
  const std::string media = "'self' https://app.korvallin.internal http://127.0.0.1:8080 " + hosts("https://");
  const std::string expected =
      "default-src " + self_and_page + "; script-src " + self_and_page + "; frame-src 'self'" +
      "; connect-src 'self' https://app.korvallin.internal http://127.0.0.1:8080 ws://127.0.0.1:8080 " +
      hosts("https://") + " " +
      hosts("wss://") + "; media-src " + media + " blob: data:; img-src " + media + " data: blob:" +
      "; base-uri 'none'; object-src 'none'; frame-ancestors 'none'";
  EXPECT_EQ(fixture_context().content_security_policy(), expected);
  EXPECT_THAT(fixture_context().content_security_policy(), Not(HasSubstr("unsafe-eval")));
}

// The page reaches only the server it was started with: any other origin, port or socket is
// refused, and a server address that would add to the policy is left out of it.
TEST(AppConfigTest, PolicyNamesTheConfiguredServerOnly) {
  struct Case {
    const char* url;
    const char* connect;  // what the server adds to connect-src; "" for nothing
  };
  const Case cases[] = {
      {"http://127.0.0.1:39123", "http://127.0.0.1:39123 ws://127.0.0.1:39123"},
      {"https://api.example.org/base/?x#y", "https://api.example.org wss://api.example.org"},
      {"http://[::1]:8080/", "http://[::1]:8080 ws://[::1]:8080"},
      {"ftp://files.example.org", ""},
      {"http://a.example; script-src *", ""},
      {"http://'unsafe-eval'", ""},
      {"   ", ""},
  };
  const std::string page = "https://app.korvallin.internal";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string policy = configured_policy(c.url).text();
    const auto from = policy.find(page, policy.find("connect-src")) + page.size() + 1;
    std::string added = policy.substr(from, policy.find("https://*.", from) - from);
    if (!added.empty()) added.pop_back();  // the space before the service's hosts
    EXPECT_EQ(added, c.connect);
    EXPECT_THAT(policy, Not(HasSubstr("//*:")));
    EXPECT_THAT(policy, Not(HasSubstr("unsafe-eval")));
  }
}

TEST(AppConfigTest, WindowIconIsOpaqueTealBubbleWithWhiteLetter) {
  const auto icon = fixture_context().window_icon();
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  int teal = 0, white = 0;
  for (std::size_t at = 0; at < icon.size(); at += 4) {
    EXPECT_EQ(icon[at + 3], 255);
    teal += icon[at] == 20 && icon[at + 1] == 184 && icon[at + 2] == 166;
    white += icon[at] == 255 && icon[at + 1] == 255 && icon[at + 2] == 255;
  }
  EXPECT_GT(teal, 200);
  EXPECT_GT(white, 20);
  EXPECT_EQ(icon[0], 0);  // black corner
}

}  // namespace
}  // namespace korvallin::app
