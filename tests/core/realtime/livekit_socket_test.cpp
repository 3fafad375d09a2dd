// The bridged signalling sockets end to end: commands in, frames on a real loopback socket,
// "livekit_ws_event" out, one event sequence per way a socket can end.
#include <gtest/gtest.h>

#include "core/realtime/livekit_fixture.hpp"
#include "core/realtime/test_certificate.hpp"

namespace korvallin::realtime::testing {
namespace {

json open_event() { return {{"type", "open"}}; }
json close_event(int code, const std::string& reason) { return {{"type", "close"}, {"code", code}, {"reason", reason}}; }
json text_event(const std::string& text) { return {{"type", "message"}, {"text", text}}; }
json binary_event(const std::string& base64) { return {{"type", "message"}, {"binary", base64}}; }

// Records of the server for one path, without the path.
std::vector<json> received_on(const ScriptedWsServer& server, const std::string& path) {
  std::vector<json> mine;
  for (auto record : server.received().all()) {
    if (record.value("path", "") != path) continue;
    record.erase("path");
    mine.push_back(std::move(record));
  }
  return mine;
}

bool server_saw(const ScriptedWsServer& server, std::size_t count) {
  return server.received().wait_until([&](const std::vector<json>& all) { return all.size() >= count; });
}

class LiveKitSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.started()) << "the scripted server did not start"; }

  // Waits for the close event, then a little more: nothing may follow it.
  std::vector<json> final_events(std::uint32_t id) {
    EXPECT_TRUE(host_.wait_closed(id)) << "socket " << id << " never closed";
    std::this_thread::sleep_for(100ms);
    return host_.events_of(id);
  }

  ScriptedWsServer server_;
  BridgeHost host_;
};

TEST_F(LiveKitSocketTest, IdsCountUpFromOneAndEachSocketLivesOnItsOwn) {
  const auto first = host_.connect(server_.url("/echo"));
  const auto second = host_.connect(server_.url("/echo"));
  const auto third = host_.connect(server_.url("/echo"));
  EXPECT_EQ(std::vector<std::uint32_t>({first, second, third}), std::vector<std::uint32_t>({1, 2, 3}));
  for (const auto id : {first, second, third}) ASSERT_TRUE(host_.wait_events(id, 1));
  EXPECT_TRUE(host_.send(second, {2}).ok);
  ASSERT_TRUE(host_.wait_events(second, 2));
  EXPECT_EQ(host_.events_of(second), std::vector<json>({open_event(), binary_event("Ag==")}));
  EXPECT_EQ(host_.events_of(first), std::vector<json>({open_event()}));
  for (const auto id : {first, second, third}) EXPECT_TRUE(host_.close(id).ok);
  for (const auto id : {first, second, third}) EXPECT_EQ(final_events(id).back(), close_event(1000, ""));
}

TEST_F(LiveKitSocketTest, AUrlThatCannotBeOpenedStillGetsAnIdThenErrorAndClose) {
  const std::string cases[] = {"http://127.0.0.1/x", "ws:///nohost", "not a url", server_.url("/missing"),
                               "ws://127.0.0.1:1/"};
  for (const auto& url : cases) {
    SCOPED_TRACE(url);
    const auto answer = host_.call("livekit_ws_connect", {{"url", url}});
    ASSERT_TRUE(answer.ok && answer.value.is_number_unsigned()) << answer.value.dump();
    const auto events = final_events(answer.value.get<std::uint32_t>());
    ASSERT_EQ(events.size(), 2u) << json(events).dump();
    EXPECT_EQ(events[0]["type"], "error");
    const std::string message = events[0]["message"];
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(events[1], close_event(1006, message));
  }
  // The refused upgrade says what the server answered.
  EXPECT_NE(host_.events_of(4).front()["message"].get<std::string>().find("404"), std::string::npos);
}

TEST_F(LiveKitSocketTest, PageBytesGoOutAsBinaryFramesAndComeBackBase64) {
  const auto id = host_.connect(server_.url("/echo"));
  // Sent before "open": queued, then written after the handshake in call order.
  EXPECT_TRUE(host_.send(id, {1, 2, 3}).ok);
  EXPECT_TRUE(host_.send(id, {}).ok);
  EXPECT_TRUE(host_.send(id, {0, 255}).ok);
  ASSERT_TRUE(host_.wait_events(id, 4));
  EXPECT_EQ(host_.events_of(id), std::vector<json>({open_event(), binary_event("AQID"), binary_event(""),
                                                     binary_event("AP8=")}));
  // The server records what it read after it echoed it back.
  ASSERT_TRUE(server_saw(server_, 4));
  const auto received = received_on(server_, "/echo");
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0], json({{"open", true}, {"protocol", nullptr}}));  // no subprotocol asked for
  EXPECT_EQ(received[1], json({{"kind", "binary"}, {"data", {1, 2, 3}}}));
  EXPECT_EQ(received[2], json({{"kind", "binary"}, {"data", json::array()}}));
  EXPECT_EQ(received[3], json({{"kind", "binary"}, {"data", {0, 255}}}));
}

TEST_F(LiveKitSocketTest, SendsMadeWithoutWaitingForAnswersGoOutInCallOrder) {
  const auto id = host_.connect(server_.url("/echo"));
  ASSERT_TRUE(host_.wait_events(id, 1));
  std::vector<json> sends;
  std::vector<json> expected;
  for (int i = 0; i < 300; ++i) {
    sends.push_back({{"id", id}, {"data", {i % 256, i / 256}}});
    expected.push_back({{"kind", "binary"}, {"data", {i % 256, i / 256}}});
  }
  for (const auto& answer : host_.call_all("livekit_ws_send", sends)) EXPECT_TRUE(answer.ok);
  ASSERT_TRUE(server_saw(server_, 301));
  auto received = received_on(server_, "/echo");
  received.erase(received.begin());  // the opening
  EXPECT_EQ(received, expected);
}

TEST_F(LiveKitSocketTest, ServerMessagesArriveUnchangedAndPingsAreAnsweredSilently) {
  const auto id = host_.connect(server_.url("/script"));
  ASSERT_TRUE(host_.wait_events(id, 5));
  EXPECT_EQ(host_.events_of(id), std::vector<json>({open_event(), text_event("héllo"), binary_event("AAH/"),
                                                     binary_event(""), text_event("after ping")}));
  ASSERT_TRUE(server_saw(server_, 2));
  EXPECT_EQ(received_on(server_, "/script")[1], json({{"pong", "p1"}}));
  EXPECT_TRUE(host_.close(id).ok);
  EXPECT_EQ(final_events(id).size(), 6u);
}

TEST_F(LiveKitSocketTest, ThePageClosesOnceWithACloseFrameWithoutStatus) {
  const auto id = host_.connect(server_.url("/echo"));
  ASSERT_TRUE(host_.wait_events(id, 1));
  const auto first = host_.close(id);
  EXPECT_TRUE(first.ok && first.value.is_null()) << first.value.dump();
  // Answered while the first is finishing, or after: either way one close event.
  const auto second = host_.close(id);
  EXPECT_TRUE(second.ok ? second.value.is_null() : second.value == "livekit websocket not connected")
      << second.value.dump();
  EXPECT_EQ(final_events(id), std::vector<json>({open_event(), close_event(1000, "")}));
  ASSERT_TRUE(server_saw(server_, 2));
  EXPECT_EQ(received_on(server_, "/echo").back(), json({{"close", 1005}, {"reason", ""}}));  // 1005: no status
  for (const auto& after : {host_.close(id), host_.send(id, {1})}) {
    EXPECT_FALSE(after.ok);
    EXPECT_EQ(after.value, "livekit websocket not connected");
  }
}

TEST_F(LiveKitSocketTest, ThePageDoesNotWaitForAServerThatNeverAnswersTheClose) {
  const auto id = host_.connect(server_.url("/deaf"));
  ASSERT_TRUE(host_.wait_events(id, 1));
  EXPECT_TRUE(host_.close(id).ok);
  EXPECT_TRUE(host_.wait_closed(id, 500ms));
  EXPECT_EQ(final_events(id), std::vector<json>({open_event(), close_event(1000, "")}));
}

TEST_F(LiveKitSocketTest, EachWayTheServerEndsASocketGivesItsSequence) {
  struct Case {
    const char* path;
    bool error_first;  // an "error" event carrying the close reason comes first
    int code;
    const char* reason;  // nullptr: the failure text
  };
  const Case cases[] = {
      {"/close-status", false, 4001, "bye"},
      {"/close-bare", false, 1000, ""},
      {"/end", false, 1006, "stream_closed"},
      {"/cut", true, 1006, nullptr},
      {"/huge", true, 1006, nullptr},  // beyond the client's message limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto id = host_.connect(server_.url(c.path));
    const auto events = final_events(id);
    ASSERT_EQ(events.size(), c.error_first ? 3u : 2u) << json(events).dump();
    EXPECT_EQ(events[0], open_event());
    const std::string reason = c.reason ? c.reason : events[1].value("message", "");
    if (c.error_first) {
      EXPECT_EQ(events[1]["type"], "error");
    }
    EXPECT_FALSE(reason.empty() && c.code == 1006);
    EXPECT_EQ(events.back(), close_event(c.code, reason));
  }
}

TEST_F(LiveKitSocketTest, AFailedWriteEndsTheSocketWithSendFailed) {
  const auto id = host_.connect(server_.url("/reset-on-data"));
  ASSERT_TRUE(host_.wait_events(id, 1));
  // Far more than the socket buffers hold, so the write is still going when the server resets.
  EXPECT_TRUE(host_.send(id, std::vector<int>(16 * 1024 * 1024, 7)).ok);
  EXPECT_EQ(final_events(id), std::vector<json>({open_event(), close_event(1006, "send_failed")}));
}

TEST_F(LiveKitSocketTest, AStalledHandshakeWaitsWithoutATimerAndCloseRequestsWaitWithIt) {
  const auto id = host_.connect(server_.url("/stall"));
  EXPECT_TRUE(host_.send(id, {1}).ok);
  EXPECT_TRUE(host_.close(id).ok);
  // The server lets the connection go after 400 ms; until then nothing happens.
  EXPECT_FALSE(host_.wait_events(id, 1, 200ms));
  const auto events = final_events(id);
  ASSERT_EQ(events.size(), 2u) << json(events).dump();
  EXPECT_EQ(events[0]["type"], "error");
  EXPECT_EQ(events[1], close_event(1006, events[0]["message"]));
}

TEST_F(LiveKitSocketTest, UnknownIdsAndBadArgumentsAreRefused) {
  EXPECT_EQ(host_.send(77, {1}).value, "livekit websocket not connected");
  EXPECT_EQ(host_.close(77).value, "livekit websocket not connected");
  const auto id = host_.connect(server_.url("/echo"));
  ASSERT_TRUE(host_.wait_events(id, 1));
  const json refused[] = {
      {{"id", id}, {"data", {1, 256}}},
      {{"id", id}, {"data", {-1}}},
      {{"id", id}, {"data", "AQID"}},
      {{"id", -1}, {"data", {1}}},
      {{"data", {1}}},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.dump());
    const auto answer = host_.call("livekit_ws_send", args);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.value.get<std::string>().find("livekit_ws_send"), std::string::npos) << answer.value.dump();
  }
  EXPECT_TRUE(host_.close(id).ok);
  ASSERT_TRUE(server_saw(server_, 2));
  // Opened and closed: no refused bytes went out.
  EXPECT_EQ(received_on(server_, "/echo"), std::vector<json>({{{"open", true}, {"protocol", nullptr}},
                                                              {{"close", 1005}, {"reason", ""}}}));
}

TEST(LiveKitSocketTls, OpensOnlyWithACertificateForTheUrlsHost) {
  struct Case {
    const char* name;
    const char* subject_alt_name;
    bool opens;
  };
  const Case cases[] = {
      {"names the host", "DNS:localhost", true},
      {"names another host", "DNS:other.example", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = make_certificate(c.subject_alt_name);
    ASSERT_FALSE(dir.empty()) << "openssl could not make a certificate";
    ::setenv("SSL_CERT_FILE", (dir / "cert.pem").c_str(), 1);  // read by OpenSSL at every attempt
    {
      ScriptedWsServer server(dir);
      ASSERT_TRUE(server.started());
      BridgeHost host;
      const auto id = host.connect(server.url("/echo", "localhost"));
      ASSERT_TRUE(host.wait_events(id, 1));
      if (c.opens) {
        EXPECT_TRUE(host.send(id, {9}).ok);
        ASSERT_TRUE(host.wait_events(id, 2));
        EXPECT_EQ(host.events_of(id), std::vector<json>({open_event(), binary_event("CQ==")}));
        EXPECT_TRUE(host.close(id).ok);
        ASSERT_TRUE(host.wait_closed(id));
        EXPECT_EQ(host.events_of(id).back(), close_event(1000, ""));
      } else {
        ASSERT_TRUE(host.wait_closed(id));
        const auto events = host.events_of(id);
        ASSERT_EQ(events.size(), 2u) << json(events).dump();
        EXPECT_EQ(events[0]["type"], "error");
        EXPECT_EQ(events[1], close_event(1006, events[0]["message"]));
      }
    }
    std::filesystem::remove_all(dir);
  }
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace korvallin::realtime::testing
