// The ICE servers of a call: the service's list read leniently, the fallback, the forms webrtcbin
// takes, and a failed request.
#include "core/call_engine/webrtc/ice_config.hpp"
#include "core/call_engine/media/media_peer.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "server_fixture.hpp"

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

namespace korvallin::call_engine {
namespace {

// A peer that only keeps the candidate it was handed.
class CandidateCatcher final : public MediaPeer {
 public:
  CandidateCatcher() : MediaPeer(false) {}
  boost::asio::awaitable<CallResult<Json>> create_offer(bool) override { co_return Json(); }
  boost::asio::awaitable<CallResult<Json>> create_answer() override { co_return Json(); }
  boost::asio::awaitable<CallResult<void>> set_remote_offer(std::string) override { co_return CallResult<void>{}; }
  boost::asio::awaitable<CallResult<void>> set_remote_answer(std::string) override { co_return CallResult<void>{}; }
  bool has_remote_description() const override { return true; }
  boost::asio::awaitable<CallResult<void>> add_ice_candidate(IceCandidate candidate) override {
    handed.push_back(std::move(candidate));
    co_return CallResult<void>{};
  }
  boost::asio::awaitable<CallResult<void>> close() override { co_return CallResult<void>{}; }
  std::vector<IceCandidate> handed;
};

TEST(RemoteCandidateTest, TheFieldsReachTheStackAsItTakesThemAndNonObjectsNotAtAll) {
  constexpr const char* kLine = "candidate:1 1 udp 2122260223 10.77.0.1 50000 typ host";
  struct Case {
    Json candidate;
    std::string line;
    std::optional<std::string> mid;
    std::optional<std::uint16_t> index;
  };
  const std::vector<Case> cases = {
      {{{"candidate", kLine}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}, {"usernameFragment", "u"}}, kLine, "0", 0},
      {{{"candidate", kLine}, {"sdpMLineIndex", 70000}}, kLine, std::nullopt, 4464},
      {{{"candidate", kLine}, {"sdpMid", 3}, {"sdpMLineIndex", -1}}, kLine, std::nullopt, std::nullopt},
      {{{"candidate", kLine}, {"sdpMLineIndex", 0.5}}, kLine, std::nullopt, std::nullopt},
      {{{"candidate", kLine}, {"sdpMLineIndex", "70000"}}, kLine, std::nullopt, std::nullopt},
      {{{"sdpMid", "0"}}, "", "0", std::nullopt},
  };
  boost::asio::io_context io;
  for (const auto& c : cases) {
    CandidateCatcher peer;
    auto done = boost::asio::co_spawn(io, add_remote_candidate(peer, c.candidate), boost::asio::use_future);
    io.restart();
    io.run();
    ASSERT_TRUE(done.get().has_value());
    ASSERT_EQ(peer.handed.size(), 1u);
    EXPECT_EQ(peer.handed[0].candidate, c.line) << c.candidate.dump();
    EXPECT_EQ(peer.handed[0].sdp_mid, c.mid) << c.candidate.dump();
    EXPECT_EQ(peer.handed[0].sdp_mline_index, c.index) << c.candidate.dump();
  }
  for (const Json& not_object : {Json("candidate:1"), Json::array(), Json(nullptr)}) {
    CandidateCatcher peer;
    auto done = boost::asio::co_spawn(io, add_remote_candidate(peer, not_object), boost::asio::use_future);
    io.restart();
    io.run();
    EXPECT_EQ(done.get().error().display(), "webrtc error: ice candidate is not an object");
    EXPECT_TRUE(peer.handed.empty());
  }
}

}  // namespace
}  // namespace korvallin::call_engine
