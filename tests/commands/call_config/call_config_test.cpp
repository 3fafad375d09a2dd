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

// The fake server's own call-service endpoints; replies it would never give are scripted.
class CallConfigTest : public testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // On the dispatcher's loop, as in the host: one loop for the commands and their transfers.
    client_ = api::new_api_client(commands_.loop(), server().url(), open_store());
    register_call_config(commands_.dispatcher(), *client_);
  }

  static void reply_next(const char* path, int status, json body) {
    fail_next(path, {{"status", status}, {"body", std::move(body)}});
  }
  static std::vector<json> sent(const char* path) { return server().requests(std::string("/api/v1") + path); }
  // "127.0.0.1:port", the host the server names in its call settings.
  static std::string server_host() { return server().url().substr(std::string("http://").size()); }

  CommandHarness commands_;  // its loop outlives the client that runs on it
  std::shared_ptr<api::ApiClient> client_;
};

TEST_F(CallConfigTest, ConferenceSettingsAreReadWithoutAToken) {
  const json livekit = {{"enabled", true}, {"url", "ws://" + server_host() + "/livekit"}};
  const json jitsi = {{"enabled", false}, {"domain", server_host()}, {"call_provider", "legacy"}};
  EXPECT_EQ(commands_.call("get_livekit_config").value, livekit);  // no session at all
  EXPECT_EQ(commands_.call("get_jitsi_config").value, jitsi);
  sign_in(*client_);
  EXPECT_EQ(commands_.call("get_livekit_config").value, livekit);
  EXPECT_EQ(commands_.call("get_jitsi_config").value, jitsi);
  for (const char* path : {"/app/livekit", "/app/jitsi"}) {
    SCOPED_TRACE(path);
    const auto requests = sent(path);
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
      EXPECT_FALSE(request["headers"].contains("authorization"));
      EXPECT_EQ(request["headers"]["x-client-platform"], "desktop");
    }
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

TEST_F(CallConfigTest, AnExpiredTokenIsRenewedOnceAndTheRequestSentAgain) {
  auto store = cache::LocalStore::open(data_dir());
  ASSERT_TRUE(store) << store.error().display();
  register_stats(commands_.dispatcher(), *client_, *store);
  sign_in(*client_);
  struct Case { const char* command; json payload; const char* path; const char* member; };
  const Case cases[] = {
      {"get_webrtc_config", json::object(), "/app/webrtc", "ice_servers"},
      {"fetch_livekit_token", {{"callId", "c1"}}, "/calls/livekit/token", "token"},
      {"fetch_jitsi_token", {{"callId", "c1"}}, "/calls/jitsi/token", "jwt"},
      {"get_runtime_stats", json::object(), "/stats/runtime", "memory_mb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::size_t renewals = sent("/auth/refresh").size();
    server().post("tokens/expire");
    auto answer = commands_.call(c.command, c.payload);
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_TRUE(answer.value.contains(c.member)) << answer.value;
    const auto requests = sent(c.path);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["body"], requests[0]["body"]);
    EXPECT_EQ(sent("/auth/refresh").size(), renewals + 1);
  }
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
      {"empty jitsi call id", "fetch_jitsi_token", {{"callId", ""}, {"moderator", true}},
       {{"call_id", ""}, {"moderator", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool livekit = std::string(c.command) == "fetch_livekit_token";
    const char* path = livekit ? "/calls/livekit/token" : "/calls/jitsi/token";
    const std::size_t before = sent(path).size();
    auto answer = commands_.call(c.command, c.payload);
    const auto requests = sent(path);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back()["method"], "POST");
    EXPECT_EQ(requests.back()["body"], c.body);
    // The host sends an empty call id all the same; refusing it is the server's part.
    if (c.body["call_id"] == "") {
      EXPECT_EQ(answer.value, (json{{"kind", "api"}, {"message", "call_id is required"}, {"status", 400},
                                    {"code", "invalid_input"}}));
    } else if (livekit) {
      EXPECT_EQ(answer.value["url"], "ws://" + server_host() + "/livekit") << answer.value;
      EXPECT_TRUE(answer.value["token"].is_string());
    } else {
      EXPECT_EQ(answer.value["domain"], server_host()) << answer.value;
      EXPECT_TRUE(answer.value["room"].is_string() && answer.value["jwt"].is_string());
    }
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
  // An error page is judged by its status, never read as a damaged body.
  fail_next("/app/livekit", html);
  EXPECT_EQ(commands_.call("get_livekit_config").value["kind"], "api");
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
  auto answer = commands_.call("get_runtime_stats");
  ASSERT_TRUE(answer.ok) << answer.value;
  for (const char* figure : {"cpu_percent", "memory_mb", "memory_sys_mb", "disk_free_mb"}) {
    EXPECT_TRUE(answer.value[figure].is_number()) << figure << " in " << answer.value;
  }
  const auto requests = sent("/stats/runtime");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer [redacted]");
}

}  // namespace
}  // namespace korvallin::commands
