#include <gtest/gtest.h>

#include "core/realtime/backoff.hpp"
#include "core/realtime/realtime_url.hpp"

namespace korvallin::realtime {
namespace {

using namespace std::chrono_literals;

TEST(RealtimeUrl, BuildsSocketAddressFromBaseUrl) {
  struct Case {
    const char* name;
    const char* base;
    const char* token;
    const char* want;
  };
  const Case cases[] = {
      {"http", "http://127.0.0.1:8080", "t1", "ws://127.0.0.1:8080/api/v1/ws?access_token=t1"},
      {"https", "https://chat.example", "t1", "wss://chat.example/api/v1/ws?access_token=t1"},
      {"trailing slashes", "https://chat.example//", "t1", "wss://chat.example/api/v1/ws?access_token=t1"},
      {"path prefix kept", "http://h:1/base/", "t1", "ws://h:1/base/api/v1/ws?access_token=t1"},
      {"capital scheme stays TLS", "HTTPS://chat.example", "t1", "wss://chat.example/api/v1/ws?access_token=t1"},
      {"short base", "h", "t1", "ws://h/api/v1/ws?access_token=t1"},
      {"jwt unchanged", "http://h", "a.b-c_d", "ws://h/api/v1/ws?access_token=a.b-c_d"},
      {"token cannot add query members", "http://h", "x&y=1#z", "ws://h/api/v1/ws?access_token=x%26y%3D1%23z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(realtime_url(c.base, c.token), c.want);
  }
}

TEST(RealtimeUrl, ParsesEndpoints) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    const char* port;
    const char* authority;
    const char* target;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:8080/api/v1/ws?access_token=t", false, "127.0.0.1", "8080", "127.0.0.1:8080",
       "/api/v1/ws?access_token=t"},
      {"wss://chat.example/p/api/v1/ws?x", true, "chat.example", "443", "chat.example", "/p/api/v1/ws?x"},
      {"ws://[::1]:9/api", false, "::1", "9", "[::1]:9", "/api"},
      {"ws://h", false, "h", "80", "h", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto ep = parse_ws_endpoint(c.url);
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->tls, c.tls);
    EXPECT_EQ(ep->host, c.host);
    EXPECT_EQ(ep->port, c.port);
    EXPECT_EQ(ep->authority, c.authority);
    EXPECT_EQ(ep->target, c.target);
  }
  for (const char* bad : {"http://h/x", "ws:///api", "ws://[::1/api", "ws://:80/api"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_ws_endpoint(bad));
  }
}

TEST(Backoff, DoublesToTheCapAndStartsOverAfterAConnect) {
  Backoff backoff(1s, 30s);
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 8; ++i) pauses.push_back(backoff.next());
  const std::vector<std::chrono::milliseconds> want = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
  EXPECT_EQ(pauses, want);
  backoff.reset();
  EXPECT_EQ(backoff.next(), 1s);
  EXPECT_EQ(backoff.next(), 2s);
}

}  // namespace
}  // namespace korvallin::realtime
