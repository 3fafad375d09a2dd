// Two engines calling each other through the fake server: each side's "call." realtime events
// go to its own call_engine_handle_signal, as a driver of the engine would feed them.
#include <atomic>
#include <future>

#include "call_fixture.hpp"
#include "core/call_engine/signaling/send_signal.hpp"

namespace korvallin::call_engine::testing {
namespace {

using namespace std::chrono_literals;

class TwoEnginesTest : public CallEngineTest {
 protected:
  void SetUp() override {
    CallEngineTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ann_ = side(kAnn);
    ben_ = side(kBen, [this] { return ben_now_.load(); });
  }

  // Ann calls ben and ben's engine rings; the call's id.
  std::string ring_ben() {
    auto reply = ann_->call("call_engine_start_outgoing", {{"peerId", ids_.at("ben")}, {"peerUsername", "ben"}, {"peerDisplayName", "Ben"}});
    EXPECT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_TRUE(in_state(*ben_, "incoming"));
    return reply.value.value("id", "");
  }
  std::string both_active() {
    const auto id = ring_ben();
    EXPECT_TRUE(ben_->call("call_engine_accept").ok);
    EXPECT_TRUE(in_state(*ann_, "active"));
    return id;
  }

  std::atomic<std::int64_t> ben_now_{1'700'000'000'000};
  std::unique_ptr<EngineSide> ann_;
  std::unique_ptr<EngineSide> ben_;
};

TEST_F(TwoEnginesTest, StartRingAcceptAndBothActive) {
  const auto id = ring_ben();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  const auto ringing = ben_->call("call_engine_get_session").value;
  EXPECT_EQ(ringing.at("peer"), (json{{"display_name", nullptr}, {"id", ids_.at("ann")}, {"username", "ann"}}));
  EXPECT_EQ(ringing.at("direction"), "incoming");
  EXPECT_EQ(ben_->peers().last()->remote_offers(), std::vector<std::string>{kOfferSdp});

  const auto accepted = ben_->call("call_engine_accept");
  ASSERT_TRUE(accepted.ok);
  EXPECT_EQ(accepted.value.at("state"), "active");
  ASSERT_TRUE(in_state(*ann_, "active"));
  EXPECT_EQ(ann_->peers().last()->remote_answers(), std::vector<std::string>{kAnswerSdp});
  const auto calling = ann_->call("call_engine_get_session").value;
  EXPECT_EQ(calling.at("id"), id);
  EXPECT_TRUE(calling.at("started_at").is_number());
}

TEST_F(TwoEnginesTest, CandidatesTrickleInGatheringOrderUntilASendFails) {
  both_active();
  const auto ann_peer = ann_->peers().last();
  const auto ben_peer = ben_->peers().last();
  for (int n = 1; n <= 3; ++n) ann_peer->gather(n);
  ASSERT_TRUE(ben_->wait([&ben_peer](const EngineSide&) { return ben_peer->remote_candidates().size() == 3; }));
  EXPECT_EQ(ben_peer->remote_candidates(),
            (std::vector<std::string>{"candidate:1 1 udp 1 10.0.0.1 5000 typ host", "candidate:2 1 udp 1 10.0.0.2 5000 typ host",
                                      "candidate:3 1 udp 1 10.0.0.3 5000 typ host"}));
  const auto ice = signals_of_type("ice");
  ASSERT_EQ(ice.size(), 3u);
  EXPECT_EQ(ice[0].at("payload"), (json{{"candidate", {{"candidate", "candidate:1 1 udp 1 10.0.0.1 5000 typ host"}, {"sdpMid", "0"},
                                                       {"sdpMLineIndex", 0}, {"usernameFragment", nullptr}}}}));

  server().post("fail", {{"path", "/calls/signal"}, {"persist", true}, {"status", 503}});
  ann_peer->gather(4);
  ASSERT_TRUE(in_state(*ann_, "none"));
  server().control(api::HttpMethod::del, "faults");
  ann_peer->gather(5);  // the trickle is gone with its call
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ben_peer->remote_candidates().size(), 3u);
  EXPECT_EQ(ben_->session_state(), "active");  // its "end" could not be sent either
}

TEST_F(TwoEnginesTest, RejectOrHangUpFromEitherSideEndsTheCallOnBoth) {
  struct Case {
    bool by_caller;
    const char* command;
    bool answered;
  };
  const Case cases[] = {{false, "call_engine_reject", false}, {true, "call_engine_reject", false},
                        {false, "call_engine_hangup", true}, {true, "call_engine_hangup", true}};
  for (const auto& c : cases) {
    if (c.answered) both_active();
    else ring_ben();
    auto& actor = c.by_caller ? *ann_ : *ben_;
    auto& other = c.by_caller ? *ben_ : *ann_;
    EXPECT_TRUE(actor.call(c.command).ok) << c.command;
    EXPECT_TRUE(in_state(other, "none")) << c.command << (c.by_caller ? " by caller" : " by callee");
    EXPECT_EQ(actor.session_state(), "none");
  }
}

TEST_F(TwoEnginesTest, AReplayedOfferIsStaleForFiveMinutes) {
  const auto id = ring_ben();
  ASSERT_TRUE(ben_->call("call_engine_reject").ok);
  ASSERT_TRUE(in_state(*ann_, "none"));
  const json push{{"username", "ben"}, {"type", "call.offer"},
                  {"payload", {{"call_id", id}, {"from_user_id", ids_.at("ann")}, {"sdp", {{"type", "offer"}, {"sdp", kOfferSdp}}}}}};
  ben_now_ += kRecentlyClosedMs - 1;
  server().post("ws/push", push);
  ASSERT_TRUE(ben_->wait([](const EngineSide& s) { return traced(s, "engine.signal / ignored stale offer (recently closed)"); }));
  EXPECT_EQ(ben_->session_state(), "none");
  ben_now_ += 1;
  server().post("ws/push", push);
  EXPECT_TRUE(in_state(*ben_, "incoming"));
}

TEST_F(TwoEnginesTest, TwoStartsAtOnceLetTheSecondFindTheFirstCall) {
  const json args{{"peerId", ids_.at("ben")}, {"peerUsername", "ben"}};
  std::promise<Reply> first;
  std::promise<Reply> second;
  ann_->invoke("call_engine_start_outgoing", args, [&first](Reply r) { first.set_value(std::move(r)); });
  ann_->invoke("call_engine_start_outgoing", args, [&second](Reply r) { second.set_value(std::move(r)); });
  const auto a = first.get_future().get();
  const auto b = second.get_future().get();
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(failure(b), "other: already in call: " + a.value.at("id").get<std::string>());
}

TEST_F(TwoEnginesTest, AnEndFromAThirdUserChangesNothing) {
  const auto id = both_active();
  auto cat = side(kCat);
  auto sent = cat->loop().run(send_signal(cat->api(), ids_.at("ben"), id, "end", Json::object()));
  ASSERT_TRUE(sent);
  ASSERT_TRUE(ben_->wait([](const EngineSide& s) { return traced(s, "engine.remote_end / ignored (not active call)"); }));
  EXPECT_EQ(ben_->session_state(), "active");
  EXPECT_EQ(ann_->session_state(), "active");
}

TEST_F(TwoEnginesTest, CommandsWaitForAHeldSignalThenTheCallEnds) {
  server().post("delay", {{"path", "/calls/signal"}, {"ms", 1500}, {"count", 1}});
  std::atomic<int> order{0};
  std::promise<int> start_done;
  std::promise<std::pair<int, Reply>> session_done;
  std::promise<int> hangup_done;
  ann_->invoke("call_engine_start_outgoing", {{"peerId", ids_.at("ben")}, {"peerUsername", "ben"}},
               [&](Reply) { start_done.set_value(++order); });
  std::this_thread::sleep_for(200ms);  // the offer's POST is held now
  ann_->invoke("call_engine_get_session", json::object(), [&](Reply r) { session_done.set_value({++order, std::move(r)}); });
  ann_->invoke("call_engine_hangup", json::object(), [&](Reply) { hangup_done.set_value(++order); });
  EXPECT_EQ(start_done.get_future().get(), 1);
  const auto [session_rank, session] = session_done.get_future().get();
  EXPECT_EQ(session_rank, 2);
  EXPECT_EQ(session.value.at("state"), "outgoing");
  EXPECT_EQ(hangup_done.get_future().get(), 3);
  EXPECT_EQ(ann_->session_state(), "none");
}

TEST_F(TwoEnginesTest, TwoHundredQueuedSignalsLeaveOtherCommandsAnswering) {
  ann_->dispatcher().task("ping", dispatch::params(), []() -> boost::asio::awaitable<Result<Json>> { co_return Json("pong"); });
  server().post("delay", {{"path", "/calls/signal"}, {"ms", 1500}, {"count", 1}});
  std::promise<void> started;
  ann_->invoke("call_engine_start_outgoing", {{"peerId", ids_.at("ben")}, {"peerUsername", "ben"}},
               [&started](Reply) { started.set_value(); });
  std::this_thread::sleep_for(200ms);
  std::atomic<int> answered{0};
  for (int i = 0; i < 200; ++i) {
    ann_->invoke("call_engine_handle_signal",
                 {{"eventType", "call.ice"}, {"payload", {{"call_id", "x" + std::to_string(i)}, {"from_user_id", "u"}, {"candidate", {{"candidate", "c"}}}}}},
                 [&answered](Reply r) { answered += r.ok ? 1 : 0; });
  }
  auto pong = ann_->call("ping");
  EXPECT_EQ(pong.value, "pong");
  EXPECT_LT(answered.load(), 200);  // still queued behind the held offer
  started.get_future().wait();
  EXPECT_TRUE(ann_->wait([&answered](const EngineSide&) { return answered.load() == 200; }));
}

}  // namespace
}  // namespace korvallin::call_engine::testing
