#include <gtest/gtest.h>

#include "commands/calls.hpp"
#include "commands/diagnostics/commands_fixture.hpp"
#include "server_fixture.hpp"

namespace korvallin::commands {
namespace {

using nlohmann::json;
using testing::CommandHarness;

// The three call relays against the fake server: the bodies it receives and the replies handed back.
class CallsTest : public testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    client_ = api::new_api_client(commands_.loop(), server().url(), open_store());
    register_calls(commands_.dispatcher(), *client_);
  }

  static std::vector<json> sent(const std::string& path) { return server().requests("/api/v1" + path); }
  // The body of the one request the command sent.
  json body_of(const char* command, const json& payload, const std::string& path) {
    const std::size_t before = sent(path).size();
    auto answer = commands_.call(command, payload);
    const auto requests = sent(path);
    if (requests.size() != before + 1) {
      ADD_FAILURE() << command << " sent " << requests.size() - before << " requests; answer " << answer.value;
      return nullptr;
    }
    EXPECT_EQ(requests.back()["method"], "POST");
    return requests.back()["body"];
  }

  CommandHarness commands_;
  std::shared_ptr<api::ApiClient> client_;
};

TEST_F(CallsTest, BodiesCarryTheArgumentsByTheirRules) {
  sign_in(*client_);
  const json signal = {{"targetUserId", "u2"}, {"callId", "c1"}, {"signalType", "offer"}};
  const auto with = [](json base, const char* key, json value) {
    base[key] = std::move(value);
    return base;
  };
  const json log = {{"callId", "c1"}, {"reason", "failed"}, {"lines", {"b", "a", ""}}};
  struct Case { const char* name; const char* command; json payload; const char* path; json body; };
  const Case cases[] = {
      {"null payload", "send_call_signal", with(signal, "payload", nullptr), "/calls/signal",
       {{"target_user_id", "u2"}, {"call_id", "c1"}, {"type", "offer"}, {"payload", nullptr}}},
      {"text payload", "send_call_signal", with(signal, "payload", "x"), "/calls/signal",
       {{"target_user_id", "u2"}, {"call_id", "c1"}, {"type", "offer"}, {"payload", "x"}}},
      {"list payload", "send_call_signal", with(signal, "payload", {1, "a"}), "/calls/signal",
       {{"target_user_id", "u2"}, {"call_id", "c1"}, {"type", "offer"}, {"payload", {1, "a"}}}},
      {"object payload", "send_call_signal", with(signal, "payload", {{"sdp", {{"type", "offer"}}}}), "/calls/signal",
       {{"target_user_id", "u2"}, {"call_id", "c1"}, {"type", "offer"}, {"payload", {{"sdp", {{"type", "offer"}}}}}}},
      {"call only", "update_call_state", {{"callId", "c1"}}, "/calls/state", {{"call_id", "c1"}}},
      {"blank peer", "update_call_state", {{"callId", "c1"}, {"peerUserId", " \t"}}, "/calls/state", {{"call_id", "c1"}}},
      {"ideographic space peer", "update_call_state", {{"callId", "c1"}, {"peerUserId", "\u3000"}}, "/calls/state",
       {{"call_id", "c1"}}},
      {"padded peer", "update_call_state", {{"callId", "c1"}, {"peerUserId", " u2 "}, {"micMuted", false}},
       "/calls/state", {{"call_id", "c1"}, {"peer_user_id", " u2 "}, {"mic_muted", false}}},
      {"null flags", "update_call_state",
       {{"callId", "c1"}, {"micMuted", nullptr}, {"screenSharing", true}, {"screenShareAudio", false}}, "/calls/state",
       {{"call_id", "c1"}, {"screen_sharing", true}, {"screen_share_audio", false}}},
      {"platform absent", "upload_call_client_log", log, "/calls/client-log",
       {{"call_id", "c1"}, {"reason", "failed"}, {"client_platform", "unknown"}, {"lines", {"b", "a", ""}}}},
      {"platform null", "upload_call_client_log", with(log, "clientPlatform", nullptr), "/calls/client-log",
       {{"call_id", "c1"}, {"reason", "failed"}, {"client_platform", "unknown"}, {"lines", {"b", "a", ""}}}},
      {"platform empty", "upload_call_client_log", with(log, "clientPlatform", ""), "/calls/client-log",
       {{"call_id", "c1"}, {"reason", "failed"}, {"client_platform", ""}, {"lines", {"b", "a", ""}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(body_of(c.command, c.payload, c.path), c.body);
  }
}

TEST_F(CallsTest, IllTypedOrMissingArgumentsAreRefusedNamingTheKeyBeforeAnyRequest) {
  sign_in(*client_);
  struct Case { const char* command; json payload; const char* key; };
  const Case cases[] = {
      {"send_call_signal", {{"targetUserId", "u2"}, {"callId", "c1"}, {"signalType", "offer"}}, "payload"},
      {"send_call_signal", {{"targetUserId", nullptr}, {"callId", "c1"}, {"signalType", "offer"}, {"payload", {}}},
       "targetUserId"},
      {"update_call_state", {{"callId", "c1"}, {"micMuted", "true"}}, "micMuted"},
      {"update_call_state", {{"callId", "c1"}, {"peerUserId", 7}}, "peerUserId"},
      {"upload_call_client_log", {{"callId", "c1"}, {"reason", "r"}, {"lines", {1}}}, "lines"},
      {"upload_call_client_log", {{"callId", "c1"}, {"reason", "r"}, {"lines", nullptr}}, "lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    auto answer = commands_.call(c.command, c.payload);
    EXPECT_FALSE(answer.ok);
    ASSERT_TRUE(answer.value.is_string()) << answer.value;
    EXPECT_NE(answer.value.get<std::string>().find(std::string("`") + c.key + "`"), std::string::npos) << answer.value;
  }
  EXPECT_TRUE(sent("/calls").empty());
}

TEST_F(CallsTest, AnExpiredTokenIsRenewedOnceAndTheRelaySentAgain) {
  sign_in(*client_);
  const std::size_t renewals = sent("/auth/refresh").size();
  server().post("tokens/expire");
  auto answer = commands_.call("update_call_state", {{"callId", "c1"}, {"micMuted", true}});
  EXPECT_TRUE(answer.ok) << answer.value;
  const auto requests = sent("/calls/state");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["body"], requests[0]["body"]);
  EXPECT_EQ(sent("/auth/refresh").size(), renewals + 1);
}

TEST_F(CallsTest, RepliesAreHandedBackUnchanged) {
  sign_in(*client_);
  fail_next("/calls/signal", {{"status", 204}, {"body", ""}});
  auto empty = commands_.call("send_call_signal",
                              {{"targetUserId", "u2"}, {"callId", "c1"}, {"signalType", "end"}, {"payload", nullptr}});
  EXPECT_TRUE(empty.ok) << empty.value;
  EXPECT_EQ(empty.value, nullptr);

  fail_next("/calls/state", {{"status", 403}, {"body", {{"error", {{"code", "forbidden"}, {"message", "not in call"}}}}}});
  EXPECT_EQ(commands_.call("update_call_state", {{"callId", "c1"}}).value,
            (json{{"kind", "api"}, {"message", "not in call"}, {"status", 403}, {"code", "forbidden"}}));

  const auto log = commands_.call("upload_call_client_log", {{"callId", "c1"}, {"reason", "r"}, {"lines", {"x"}}});
  EXPECT_EQ(log.value, (json{{"ok", true}, {"lines", 1}}));
  EXPECT_EQ(commands_.call("update_call_state", {{"callId", "c1"}}).value, (json{{"ok", true}}));
}

TEST_F(CallsTest, NothingIsSentWithoutASession) {
  auto answer = commands_.call("update_call_state", {{"callId", "c1"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value["status"], 401);
  EXPECT_TRUE(sent("/calls").empty());
}

}  // namespace
}  // namespace korvallin::commands
