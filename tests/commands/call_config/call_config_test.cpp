#include <gtest/gtest.h>

#include "commands/call_config.hpp"
#include "commands/diagnostics/commands_fixture.hpp"
#include "commands/stats.hpp"
#include "server_fixture.hpp"

namespace korvallin::commands {
namespace {

using nlohmann::json;
using testing::CommandHarness;

const json kUnauthenticated = {{"kind", "unauthenticated"}, {"message", "not authenticated"}, {"status", 401},
                               {"code", "unauthorized"}};

// The fake server stands in for the call services: each test scripts the replies it needs.
class CallConfigTest : public testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    client_ = make_client();
    register_call_config(commands_.dispatcher(), *client_);
  }

  static void reply_next(const char* path, int status, json body, int count = 1) {
    fail_next(path, {{"status", status}, {"body", std::move(body)}, {"count", count}});
  }
  static std::vector<json> sent(const char* path) { return server().requests(std::string("/api/v1") + path); }

  std::shared_ptr<api::ApiClient> client_;
  CommandHarness commands_;
};

TEST_F(CallConfigTest, ConferenceSettingsAreReadWithoutAToken) {
  const json livekit = {{"enabled", true}, {"url", "wss://media.example"}};
  const json jitsi = {{"enabled", false}, {"domain", "meet.example"}, {"call_provider", "livekit"}};
  reply_next("/app/livekit", 200, livekit);
  reply_next("/app/jitsi", 200, jitsi);
  sign_in(*client_);
  EXPECT_EQ(commands_.call("get_livekit_config").value, livekit);
  EXPECT_EQ(commands_.call("get_jitsi_config").value, jitsi);
  for (const char* path : {"/app/livekit", "/app/jitsi"}) {
    SCOPED_TRACE(path);
    const auto requests = sent(path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
    EXPECT_EQ(requests[0]["headers"]["x-client-platform"], "desktop");
  }
}

TEST_F(CallConfigTest, TokenReadsWithoutASessionSendNothing) {
  const std::pair<const char*, json> calls[] = {{"get_webrtc_config", json::object()},
                                                {"fetch_livekit_token", {{"callId", "c1"}}},
                                                {"fetch_jitsi_token", {{"callId", "c1"}}}};
  for (const auto& [name, payload] : calls) {
    SCOPED_TRACE(name);
    auto answer = commands_.call(name, payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, kUnauthenticated);
  }
  EXPECT_TRUE(sent("/app").empty());
  EXPECT_TRUE(sent("/calls").empty());
}

TEST_F(CallConfigTest, ARejectedTokenIsRenewedOnceAndTheReadSentAgain) {
  sign_in(*client_);
  const json ice = {{"ice_servers", json::array({{{"urls", json::array({"stun:stun.example:3478"})}}})}};
  reply_next("/app/webrtc", 401, {{"error", {{"code", "unauthorized"}, {"message", "expired"}}}});
  reply_next("/app/webrtc", 200, ice);
  auto answer = commands_.call("get_webrtc_config");
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, ice);
  EXPECT_EQ(sent("/app/webrtc").size(), 2u);
  EXPECT_EQ(sent("/auth/refresh").size(), 1u);
}

TEST_F(CallConfigTest, TokenBodiesCarryOnlyGivenNonBlankValuesUntrimmed) {
  sign_in(*client_);
  struct Case { const char* name; const char* command; json payload; json body; };
  const Case cases[] = {
      {"call only", "fetch_livekit_token", {{"callId", "c1"}}, {{"call_id", "c1"}}},
      {"empty call id", "fetch_livekit_token", {{"callId", ""}}, {{"call_id", ""}}},
      {"null peer", "fetch_livekit_token", {{"callId", "c1"}, {"peerUserId", nullptr}}, {{"call_id", "c1"}}},
      {"blank peer", "fetch_livekit_token", {{"callId", "c1"}, {"peerUserId", " \t\u3000"}}, {{"call_id", "c1"}}},
      {"padded peer", "fetch_livekit_token", {{"callId", "c1"}, {"peerUserId", " u2 "}},
       {{"call_id", "c1"}, {"peer_user_id", " u2 "}}},
      {"moderator", "fetch_jitsi_token",
       {{"callId", "c1"}, {"peerUserId", "u2"}, {"groupChatId", "g3"}, {"moderator", true}},
       {{"call_id", "c1"}, {"peer_user_id", "u2"}, {"group_chat_id", "g3"}, {"moderator", true}}},
      {"not moderator", "fetch_jitsi_token", {{"callId", "c1"}, {"moderator", false}}, {{"call_id", "c1"}}},
      {"null moderator", "fetch_jitsi_token", {{"callId", "c1"}, {"moderator", nullptr}}, {{"call_id", "c1"}}},
      {"blank group", "fetch_jitsi_token", {{"callId", "c1"}, {"peerUserId", "u2"}, {"groupChatId", "  "}},
       {{"call_id", "c1"}, {"peer_user_id", "u2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool livekit = std::string(c.command) == "fetch_livekit_token";
    const char* path = livekit ? "/calls/livekit/token" : "/calls/jitsi/token";
    const json token = {{"token", c.name}};
    reply_next(path, 200, token);
    const std::size_t before = sent(path).size();
    auto answer = commands_.call(c.command, c.payload);
    EXPECT_EQ(answer.value, token);
    const auto requests = sent(path);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back()["method"], "POST");
    EXPECT_EQ(requests.back()["body"], c.body);
  }
}

TEST_F(CallConfigTest, IllTypedArgumentsAreRefusedBeforeAnyRequest) {
  sign_in(*client_);
  for (const json& payload : {json{{"callId", "c1"}, {"moderator", "true"}}, json{{"peerUserId", "u2"}},
                              json{{"callId", nullptr}}, json{{"callId", 7}}}) {
    SCOPED_TRACE(payload.dump());
    auto answer = commands_.call("fetch_jitsi_token", payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.value.is_string());
  }
  EXPECT_TRUE(sent("/calls").empty());
}

TEST_F(CallConfigTest, ServerFailuresBecomeTheirErrorRecords) {
  sign_in(*client_);
  fail_next("/app/jitsi", {{"status", 204}, {"body", ""}});
  EXPECT_EQ(commands_.call("get_jitsi_config").value, nullptr);

  reply_next("/app/jitsi", 404, {{"error", {{"code", "jitsi_off"}, {"message", "no jitsi here"}}}});
  EXPECT_EQ(commands_.call("get_jitsi_config").value,
            (json{{"kind", "api"}, {"message", "no jitsi here"}, {"status", 404}, {"code", "jitsi_off"}}));
  reply_next("/app/jitsi", 404, {{"error", {{"message", "no code"}}}});
  EXPECT_EQ(commands_.call("get_jitsi_config").value,
            (json{{"kind", "api"}, {"message", "Not Found"}, {"status", 404}, {"code", "error"}}));

  const json html = {{"status", 502}, {"body", "<html>bad gateway</html>"}};
  fail_next("/app/livekit", html);
  EXPECT_EQ(commands_.call("get_livekit_config").value["kind"], "serialization");
  fail_next("/app/webrtc", html);
  EXPECT_EQ(commands_.call("get_webrtc_config").value,
            (json{{"kind", "api"}, {"message", "Bad Gateway"}, {"status", 502}, {"code", "error"}}));
}

TEST_F(CallConfigTest, RuntimeStatisticsArePassedThroughWithTheSession) {
  auto store = cache::LocalStore::open(data_dir());
  ASSERT_TRUE(store) << store.error().display();
  register_stats(commands_.dispatcher(), *client_, *store);
  EXPECT_EQ(commands_.call("get_runtime_stats").value, kUnauthenticated);
  EXPECT_TRUE(sent("/stats/runtime").empty());

  sign_in(*client_);
  const json figures = {{"cpu_percent", 12.5}, {"memory_mb", 300}, {"memory_sys_mb", 8000}, {"disk_free_mb", 900}};
  reply_next("/stats/runtime", 200, figures);
  EXPECT_EQ(commands_.call("get_runtime_stats").value, figures);
  EXPECT_EQ(sent("/stats/runtime").at(0)["method"], "GET");
}

}  // namespace
}  // namespace korvallin::commands
