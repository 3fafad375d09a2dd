#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <thread>

#include "core/realtime/link_fixture.hpp"

namespace korvallin::realtime::testing {
namespace {

using Statuses = std::vector<std::string>;

class RealtimeLinkTest : public LinkTest {
 protected:
  void start_connected(RealtimeLimits limits = quick_limits()) {
    make_link(limits).start();
    ASSERT_TRUE(recorder_.wait_statuses(1));
    ASSERT_EQ(recorder_.log().statuses, Statuses{"connected"});
  }

  std::vector<std::string> received_by_server() const {
    std::vector<std::string> texts;
    const auto state = control("ws");
    for (const auto& r : state["received"]) texts.push_back(r["text"]);
    return texts;
  }
};

TEST_F(RealtimeLinkTest, ForwardsServerTextsUnchangedAndInOrder) {
  start_connected();
  const json first = {{"type", "message.new"}, {"payload", {{"id", "m1"}, {"text", "привет"}, {"n", 1.5}}}};
  push(first);
  push({{"raw", "plain words, not JSON"}});
  push({{"raw", std::string(100000, '[') + std::string(100000, ']')}});  // too deep to pass on
  push({{"raw", "42"}});
  push({{"raw", R"({"no_type":[1,2]})"}});
  push({{"type", "typing"}, {"payload", {{"seq", 7}}}, {"count", 20}});

  ASSERT_TRUE(recorder_.wait_events(23));
  const auto log = recorder_.log();
  ASSERT_EQ(log.events.size(), 23u);  // the plain words and the deep value were dropped
  EXPECT_EQ(log.events[0], first);
  EXPECT_EQ(log.events[1], json(42));
  EXPECT_EQ(log.events[2], json::parse(R"({"no_type":[1,2]})"));
  for (std::size_t i = 3; i < log.events.size(); ++i) {
    EXPECT_EQ(log.events[i], json::parse(R"({"type":"typing","payload":{"seq":7}})"));
  }
  EXPECT_EQ(log.statuses, Statuses{"connected"});
}

TEST_F(RealtimeLinkTest, StopClosesTheSocketAtOnce) {
  start_connected();
  ASSERT_EQ(control("ws")["connections"].size(), 1u);
  link_->stop();
  // The server pings only every 25 s: a link that waited for the next frame would still be there.
  json connections;
  for (int i = 0; i < 100; ++i) {
    connections = control("ws")["connections"];
    if (connections.empty()) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(connections, json::array());
}

TEST_F(RealtimeLinkTest, SendsFramesInWireFormAndOrder) {
  start_connected();
  ASSERT_TRUE(link_->send("typing", {{"chat_id", "c1"}}));
  ASSERT_TRUE(link_->send("presence", nullptr));
  ASSERT_TRUE(link_->send("typing", "ещё"));
  ASSERT_TRUE(eventually([&] { return received_by_server().size() >= 3; }));
  const std::vector<std::string> want = {R"({"payload":{"chat_id":"c1"},"type":"typing"})",
                                         R"({"payload":null,"type":"presence"})",
                                         R"({"payload":"ещё","type":"typing"})"};
  EXPECT_EQ(received_by_server(), want);
}

TEST_F(RealtimeLinkTest, SendWithoutSocketFails) {
  auto& link = make_link();
  auto expect_refused = [&](const char* when) {
    SCOPED_TRACE(when);
    auto sent = link.send("typing", nullptr);
    ASSERT_FALSE(sent);
    ASSERT_TRUE(sent.error().is<OtherError>());
    EXPECT_EQ(sent.error().display(), "websocket not connected");
  };
  expect_refused("never started");
  link.start();
  ASSERT_TRUE(recorder_.wait_statuses(1));
  link.stop();
  expect_refused("after stop");
}

TEST_F(RealtimeLinkTest, ReconnectsAfterTheServerDropsTheSocket) {
  start_connected();
  control("ws/drop", json::object());
  ASSERT_TRUE(recorder_.wait_statuses(3));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"connected", "disconnected", "connected"}));
  push({{"type", "after.reconnect"}});
  ASSERT_TRUE(recorder_.wait_events(1));
}

TEST_F(RealtimeLinkTest, RetriesFailedHandshakesUntilTheServerTakesOne) {
  control("ws/refuse", {{"count", 3}, {"status", 503}});
  make_link().start();
  ASSERT_TRUE(recorder_.wait_statuses(4));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"disconnected", "disconnected", "disconnected", "connected"}));
  EXPECT_EQ(session_.renewals(), 0);
}

TEST_F(RealtimeLinkTest, DropsASilentServerAfterTheSilenceLimit) {
  auto limits = quick_limits();
  limits.silence = 300ms;
  start_connected(limits);
  control("ws/silence", {{"on", true}});
  ASSERT_TRUE(recorder_.wait_statuses(3));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"connected", "disconnected", "connected"}));
}

TEST_F(RealtimeLinkTest, EndsAHangingAttemptAtTheConnectLimit) {
  // A listener that never accepts: TCP opens, the upgrade request gets no answer.
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor mute(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  auto auth = session_.auth();
  auth.base_url = [port = mute.local_endpoint().port()] { return "http://127.0.0.1:" + std::to_string(port); };
  auto limits = quick_limits();
  limits.connect = 200ms;
  make_link(limits, auth).start();
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"disconnected", "disconnected"}));
}

TEST_F(RealtimeLinkTest, RenewsOnceAfter401AndRetriesAtOnce) {
  control("ws/refuse", {{"count", 1}, {"status", 401}});
  make_link().start();
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"disconnected", "connected"}));
  EXPECT_EQ(session_.renewals(), 1);
}

TEST_F(RealtimeLinkTest, BacksOffWhenRenewedTokensKeepBeingRefused) {
  auto limits = quick_limits();
  limits.first_pause = std::chrono::hours(1);
  // A third attempt would connect; after the second refusal the link must pause instead.
  control("ws/refuse", {{"count", 2}, {"status", 401}});
  make_link(limits).start();
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_FALSE(recorder_.wait_statuses(3, 1s));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"disconnected", "disconnected"}));
  EXPECT_EQ(session_.renewals(), 2);
}

TEST_F(RealtimeLinkTest, FailedRenewalEndsUnauthenticatedAndTheNextStartConnects) {
  session_.make_renewal_fail();
  control("ws/refuse", {{"count", 1}, {"status", 401}});
  auto& link = make_link();
  link.start();
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"disconnected", "unauthenticated"}));
  link.start();  // a new sign-in
  ASSERT_TRUE(recorder_.wait_statuses(3));
  EXPECT_EQ(recorder_.log().statuses.back(), "connected");
}

TEST_F(RealtimeLinkTest, MissingTokenEndsUnauthenticatedAndTheNextStartConnects) {
  const auto tokens = sign_in("realtime2");
  session_.set(json::object());
  auto& link = make_link();
  link.start();
  ASSERT_TRUE(recorder_.wait_statuses(1));
  EXPECT_EQ(recorder_.log().statuses, Statuses{"unauthenticated"});
  session_.set(tokens);
  link.start();
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"unauthenticated", "connected"}));
}

TEST_F(RealtimeLinkTest, TwoStartsGiveOneLink) {
  auto& link = make_link();
  link.start();
  link.start();
  ASSERT_TRUE(recorder_.wait_statuses(1));
  push({{"type", "once"}});
  ASSERT_TRUE(recorder_.wait_events(1));
  EXPECT_EQ(server_connections(), 1u);
  push({{"type", "twice"}});
  ASSERT_TRUE(recorder_.wait_events(2));
  EXPECT_EQ(recorder_.log().events.size(), 2u);
  EXPECT_EQ(recorder_.log().statuses, Statuses{"connected"});
}

TEST_F(RealtimeLinkTest, StopThenStartLeavesOnlyTheNewConnectionReporting) {
  start_connected();
  link_->stop();
  link_->start();
  ASSERT_TRUE(recorder_.wait_statuses(2));
  // The stopped socket, if its task had begun reading, stays open until its next frame.
  push({{"type", "first"}});
  ASSERT_TRUE(eventually([&] { return server_connections() == 1; }));
  push({{"type", "second"}});
  ASSERT_TRUE(recorder_.wait_events(2));
  const auto log = recorder_.log();
  EXPECT_EQ(log.events, (std::vector<json>{{{"type", "first"}, {"payload", nullptr}}, {{"type", "second"}, {"payload", nullptr}}}));
  EXPECT_EQ(log.statuses, (Statuses{"connected", "connected"}));  // the stopped link ended silently
}

// Stops racing the opening of the socket at varying points: once stop() has returned, the stopped task
// reports nothing more (the page never hears "connected" after sign-out), and no socket stays open.
TEST_F(RealtimeLinkTest, NothingIsReportedAfterAStopReturns) {
  auto& link = make_link();
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE(i);
    link.start();
    std::this_thread::sleep_for(std::chrono::microseconds((i * 211) % 4000));
    link.stop();
    const auto at_stop = recorder_.log().statuses.size();
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(recorder_.log().statuses.size(), at_stop);
  }
  EXPECT_TRUE(eventually([&] { return server_connections() == 0; }));
}

}  // namespace
}  // namespace korvallin::realtime::testing
