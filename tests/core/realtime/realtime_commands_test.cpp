#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "commands/realtime.hpp"
#include "core/cache/store_fixture.hpp"
#include "core/realtime/link_fixture.hpp"
#include "server_fixture.hpp"

namespace korvallin::realtime::testing {
namespace {

using Statuses = std::vector<std::string>;

struct Answer {
  bool ok = false;
  json value;
};

// The three commands on a dispatcher, with the link wired to a real API client as at start-up.
class RealtimeCommandsTest : public korvallin::testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    client_ = api::new_api_client(io_.executor(), server().url(), open_store());
    link_.emplace(RealtimeOptions{.executor = io_.executor(),
                                  .auth = commands::realtime_auth(client_),
                                  .emit = recorder_.sink(),
                                  .limits = quick_limits()});
    commands::register_realtime(dispatcher_, *link_, *client_);
  }

  Answer call(const std::string& name, const json& payload = json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    shell::Invocation inv(name, payload, [promise](bool ok, std::string text) {
      promise->set_value({ok, json::parse(text)});
    });
    auto answer = promise->get_future();
    EXPECT_TRUE(dispatcher_.dispatch(inv)) << name;
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready) << name;
    return answer.get();
  }

  static json control(std::string_view path, const json& body = nullptr) {
    return server().control(body.is_null() ? api::HttpMethod::get : api::HttpMethod::post, path, body);
  }

  void connect_signed_in() {
    sign_in(*client_);
    EXPECT_EQ(call("connect_realtime").value, json(nullptr));
    ASSERT_TRUE(recorder_.wait_statuses(1));
    ASSERT_EQ(recorder_.log().statuses, Statuses{"connected"});
  }

  const json kNotConnected = {{"kind", "other"}, {"message", "websocket not connected"}};

  Recorder recorder_;
  IoThreads io_;
  dispatch::Dispatcher dispatcher_{io_.executor()};
  std::shared_ptr<api::ApiClient> client_;
  std::optional<RealtimeLink> link_;
};

TEST_F(RealtimeCommandsTest, ConnectWithoutSessionStartsNothing) {
  EXPECT_EQ(call("connect_realtime").value, json(nullptr));
  auto sent = call("ws_send", {{"eventType", "typing"}, {"payload", nullptr}});
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.value, kNotConnected);
  // Had the first call started a link, it would have ended "unauthenticated" first.
  connect_signed_in();
}

TEST_F(RealtimeCommandsTest, TwoConnectsGiveOneLink) {
  sign_in(*client_);
  call("connect_realtime");
  call("connect_realtime");
  ASSERT_TRUE(recorder_.wait_statuses(1));
  control("ws/push", {{"type", "ping.me"}});
  ASSERT_TRUE(recorder_.wait_events(1));
  EXPECT_EQ(control("ws")["connections"].size(), 1u);
  EXPECT_EQ(recorder_.log().statuses, Statuses{"connected"});
}

TEST_F(RealtimeCommandsTest, WsSendQueuesTheFrameOrAnswersWhyNot) {
  auto missing = call("ws_send", {{"eventType", "typing"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, json("invalid args `payload` for command `ws_send`: command ws_send missing required key payload"));

  connect_signed_in();
  EXPECT_EQ(call("ws_send", {{"eventType", "typing"}, {"payload", nullptr}}).value, json(nullptr));
  ASSERT_TRUE(eventually([] { return !control("ws")["received"].empty(); }));
  EXPECT_EQ(control("ws")["received"][0]["text"], R"({"payload":null,"type":"typing"})");

  EXPECT_EQ(call("disconnect_realtime").value, json(nullptr));
  auto after = call("ws_send", {{"eventType", "typing"}, {"payload", 1}});
  EXPECT_FALSE(after.ok);
  EXPECT_EQ(after.value, kNotConnected);
}

TEST_F(RealtimeCommandsTest, DisconnectThenConnectStartsANewLink) {
  connect_signed_in();
  call("disconnect_realtime");
  call("connect_realtime");
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"connected", "connected"}));
}

TEST_F(RealtimeCommandsTest, RefusedHandshakeRenewsThroughTheApiClient) {
  sign_in(*client_);
  const auto before = client_->access_token();
  control("ws/refuse", {{"count", 1}, {"status", 401}});
  call("connect_realtime");
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"disconnected", "connected"}));
  EXPECT_NE(client_->access_token(), before);
}

// The link and a REST call that meet the same expired pair spend its rotating refresh token once.
TEST_F(RealtimeCommandsTest, TheLinkAndRestCallsShareOneRenewal) {
  sign_in(*client_);
  server().post("tokens/expire");
  server().post("delay", {{"path", "/auth/refresh"}, {"ms", 300}});
  control("ws/refuse", {{"count", 1}, {"status", 401}});
  const api::ApiRequest status{.method = api::HttpMethod::get, .path = "/auth/totp/status", .body = {}};
  auto rest = boost::asio::co_spawn(io_.executor(), client_->request(status), boost::asio::use_future);
  call("connect_realtime");
  ASSERT_TRUE(recorder_.wait_statuses(2));
  EXPECT_EQ(recorder_.log().statuses, (Statuses{"disconnected", "connected"}));
  EXPECT_TRUE(rest.get().has_value());
  EXPECT_EQ(server().requests("/api/v1/auth/refresh").size(), 1u);
  EXPECT_TRUE(client_->has_session());
}

// Each event is in the store when the page hears it, and the page hears everything in the order it came.
TEST(RealtimeStoreFirst, TheStoreHasEachEventBeforeThePage) {
  const auto dir = cache::testing::make_temp_dir();
  auto store = std::make_shared<cache::LocalStore>(cache::LocalStore::open(dir).value());
  const json m1 = {{"id", "m1"}, {"chat_id", "c1"}, {"created_at", "1"}};
  ASSERT_TRUE(store->upsert_message(store->generation(), m1));
  IoThreads pool;
  std::vector<std::string> heard;  // written on the sink's one queue, read after the last event
  std::promise<void> done;
  const auto sink = commands::store_first(store, pool.executor(), [&](std::string_view event, const json& payload) {
    std::string cached;
    const auto page = store->list_cached_messages("c1", std::nullopt, 50).value();
    for (const auto& m : page) cached += m["id"].get<std::string>();
    heard.push_back(std::string(event) + " " + (payload.is_object() ? payload.value("type", "") : payload.dump()) + " [" + cached + "]");
    if (payload == "disconnected") done.set_value();
  });
  sink("ws_status", "connected");
  sink("ws_event", {{"type", "message.new"}, {"payload", {{"id", "m2"}, {"chat_id", "c1"}, {"created_at", "2"}}}});
  sink("ws_event", {{"type", "message.deleted"}, {"payload", {{"id", "m1"}, {"chat_id", "c1"}}}});
  sink("ws_event", json(42));
  sink("ws_status", "disconnected");
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(heard, (std::vector<std::string>{"ws_status \"connected\" [m1]", "ws_event message.new [m1m2]",
                                             "ws_event message.deleted [m2]", "ws_event 42 [m2]",
                                             "ws_status \"disconnected\" [m2]"}));
  store.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvallin::realtime::testing
