// The ICE servers of a call: the service's list read leniently, the fallback, the forms webrtcbin
// takes, and a failed request.
#include "core/call_engine/webrtc/ice_config.hpp"

#include <gtest/gtest.h>

#include "server_fixture.hpp"

// g++ 12 mistakes asio's coroutine frame allocation for a new/delete mismatch (a false positive).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace korvallin::call_engine {
namespace {

using nlohmann::json;

TEST(IceConfigTest, EveryFormOfTheListGivesItsEntriesOrTheFallback) {
  const IceServerEntry fallback{{stun_fallback_url()}, "", ""};
  const std::vector<std::pair<json, std::vector<IceServerEntry>>> cases = {
      {json::object(), {fallback}},
      {{{"ice_servers", nullptr}}, {fallback}},
      {{{"ice_servers", "stun:a"}}, {fallback}},
      {{{"ice_servers", json::object()}}, {fallback}},
      {json::array(), {fallback}},
      {{{"ice_servers", {{{"urls", "turn:t:3478"}, {"username", "u"}, {"credential", "c"}}}}},
       {{{"turn:t:3478"}, "u", "c"}}},
      {{{"ice_servers", {{{"urls", {"stun:a", 7, "", "stun:b"}}}}}}, {{{"stun:a", "", "stun:b"}, "", ""}}},
      {{{"ice_servers", {{{"urls", ""}}, {{"username", "u"}}, "stun:bare", {{"urls", json::array()}}}}}, {fallback}},
      {{{"ice_servers", {{{"urls", "stun:a"}, {"username", 5}, {"credential", nullptr}}}}}, {{{"stun:a"}, "", ""}}},
  };
  for (const auto& [reply, entries] : cases) {
    EXPECT_EQ(peer_configuration_from(reply).ice_servers, entries) << reply.dump();
  }
  EXPECT_TRUE(fallback.urls[0].starts_with("stun:") && fallback.urls[0].ends_with(":19302"));
}

TEST(IceConfigTest, UrlsTakeTheStacksFormsAndOnesItCannotUseAreRefused) {
  const PeerConfiguration configuration{{
      {{"stun:10.0.0.1:3478", "stun:second:1"}, "", ""},
      {{"turn:10.0.0.1:3478?transport=udp", "turns:[::1]"}, "1700000000:user id", "a/b+c="},
  }};
  const auto servers = stack_ice_servers(configuration);
  ASSERT_TRUE(servers.has_value());
  EXPECT_EQ(servers->stun, "stun://10.0.0.1:3478");
  EXPECT_EQ(servers->turn, (std::vector<std::string>{"turn://1700000000%3Auser%20id:a%2Fb%2Bc%3D@10.0.0.1:3478?transport=udp",
                                                     "turns://1700000000%3Auser%20id:a%2Fb%2Bc%3D@[::1]:5349"}));
  for (const std::string url : {"", "http://x", "stun:", "stun:host:", "turn:host:99999", "stun:host?transport=udp",
                                "turn:host?transport=sctp", "stun:bad host", "turn:[zz]:1"}) {
    const auto refused = stack_ice_servers({{{{url}, "", ""}}});
    ASSERT_FALSE(refused.has_value()) << url;
    EXPECT_EQ(refused.error().display(), "webrtc error: invalid ICE server url: " + url);
  }
}

class IceRequestTest : public korvallin::testing::ServerTest {};

TEST_F(IceRequestTest, AFailedRequestIsASignalingErrorAndNotTheFallback) {
  auto client = make_client();
  EXPECT_EQ(await(load_peer_configuration(*client)).error().display(), "signaling error: not authenticated");
  EXPECT_TRUE(server().requests("/api/v1/app/webrtc").empty());

  sign_in(*client);
  fail_next("/api/v1/app/webrtc", {{"status", 503}});
  const auto failed = await(load_peer_configuration(*client));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().display().starts_with("signaling error: ")) << failed.error().display();

  server().post("webrtc", {{"reply", {{"ice_servers", {{{"urls", "stun:10.77.0.1:3478"}}}}}}});
  const auto loaded = await(load_peer_configuration(*client));
  server().post("webrtc", json::object());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->ice_servers, (std::vector<IceServerEntry>{{{"stun:10.77.0.1:3478"}, "", ""}}));
}

}  // namespace
}  // namespace korvallin::call_engine
