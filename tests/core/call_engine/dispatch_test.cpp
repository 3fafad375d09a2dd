// One engine with scripted media peers against the fake server: the signals it is fed, the
// commands' failure rows, the trace they leave, and the guards on who may change a call.
#include <algorithm>
#include <atomic>
#include <thread>

#include "call_fixture.hpp"
#include "commands/call_engine.hpp"

namespace korvallin::call_engine::testing {
namespace {

const json kOffer = {{"type", "offer"}, {"sdp", kOfferSdp}};
const json kAnswer = {{"type", "answer"}, {"sdp", kAnswerSdp}};

json candidate(int n) { return {{"candidate", "candidate:" + std::to_string(n) + " 1 udp 1 10.1.0.1 6000 typ host"}, {"sdpMid", "0"}}; }

class CallDispatchTest : public CallEngineTest {
 protected:
  void SetUp() override {
    CallEngineTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ann_ = side(kAnn, [this] { return now_.load(); });
  }

  json from(const std::string& who, const std::string& call_id, json extra = json::object()) {
    extra["call_id"] = call_id;
    extra["from_user_id"] = ids_.at(who);
    return extra;
  }
  Reply signal(const std::string& type, const json& payload, const char* username = "ben") {
    json args{{"eventType", type}, {"payload", payload}};
    if (username != nullptr) args["peerUsername"] = username;
    return ann_->call("call_engine_handle_signal", args);
  }
  // Ben rings ann on `call_id`.
  void ring(const std::string& call_id, json extra = {{"sdp", kOffer}}) {
    ASSERT_TRUE(signal("call.offer", from("ben", call_id, std::move(extra))).ok);
  }
  // Ann calls ben; the new call's id.
  std::string call_ben() {
    auto reply = ann_->call("call_engine_start_outgoing", {{"peerId", ids_.at("ben")}, {"peerUsername", "ben"}});
    EXPECT_TRUE(reply.ok) << reply.value.dump();
    return reply.value.value("id", "");
  }
  // Ann calls ben and ben's answer arrives.
  std::string active_call() {
    const auto id = call_ben();
    EXPECT_TRUE(signal("call.answer", from("ben", id, {{"sdp", kAnswer}})).ok);
    return id;
  }
  json session() { return ann_->call("call_engine_get_session").value; }

  std::atomic<std::int64_t> now_{1'700'000'000'000};
  std::unique_ptr<EngineSide> ann_;
};

TEST_F(CallDispatchTest, RefusedSignalsLeaveNoSession) {
  struct Case {
    const char* event;
    json payload;
    const char* username;
    std::string want;
    bool dispatched;
  };
  const Case cases[] = {
      {"offer", from("ben", "c1", {{"sdp", kOffer}}), "ben", "other: signaling error: unknown event offer", false},
      {"call.foo", from("ben", "c1"), "ben", "other: signaling error: unsupported signal foo", true},
      {"call.group_join", from("ben", "c1"), "ben", "other: feature not supported: group calls are not implemented yet", true},
      {"call.offer", from("ben", "c1", {{"group_chat_id", "g"}}), "ben",
       "other: feature not supported: group calls are not implemented yet", true},
      {"call.offer", from("ben", "c1", {{"sdp", kOffer}}), nullptr, "other: signaling error: unknown caller " + ids_.at("ben").get<std::string>(), true},
      {"call.offer", from("ben", "c1", {{"renegotiate", true}}), "ben", "other: webrtc error: renegotiate offer missing sdp", true},
      {"call.answer", from("ben", "c1", {{"sdp", kAnswer}}), "ben", "other: no active call", true},
      {"call.offer", json("x"), "ben", R"(serialization: invalid type: string "x", expected struct SignalPayload)", false},
      {"call.offer", json{{"call_id", 5}, {"from_user_id", "u"}}, "ben", "serialization: invalid type: integer `5`, expected a string", false},
  };
  for (const auto& c : cases) {
    const auto before = ann_->traces().size();
    EXPECT_EQ(failure(signal(c.event, c.payload, c.username)), c.want) << c.event;
    const auto traces = ann_->traces();
    const bool dispatched = std::any_of(traces.begin() + static_cast<std::ptrdiff_t>(before), traces.end(),
                                        [](const Json& t) { return t.at("message") == "dispatch"; });
    EXPECT_EQ(dispatched, c.dispatched) << c.event;
    EXPECT_EQ(session(), nullptr);
  }
  // The first entry describes any payload: here the string "x".
  const auto entries = ann_->traces();
  const auto first = std::find_if(entries.begin(), entries.end(), [](const Json& t) {
    return t.at("message") == "invoke received" && t.at("detail").at("call_id") == "" && t.at("detail").at("from_user_id") == "";
  });
  ASSERT_NE(first, entries.end());
  EXPECT_EQ(first->at("detail").at("has_sdp"), false);
  EXPECT_EQ(first->at("detail").at("renegotiate"), false);
}

TEST_F(CallDispatchTest, AnIncomingOfferRingsAndTakesTheCandidatesThatCameFirst) {
  ASSERT_TRUE(signal("call.ice", from("ben", "c1", {{"candidate", candidate(1)}})).ok);
  ASSERT_TRUE(signal("call.ice", from("ben", "c1", {{"candidate", candidate(2)}})).ok);
  ring("c1", {{"sdp", kOffer}, {"call_kind", "video"}});
  const auto peer = ann_->peers().last();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->remote_offers(), std::vector<std::string>{kOfferSdp});
  EXPECT_EQ(peer->remote_candidates(), (std::vector<std::string>{candidate(1)["candidate"], candidate(2)["candidate"]}));
  const auto s = session();
  EXPECT_EQ(s.at("state"), "incoming");
  EXPECT_EQ(s.at("direction"), "incoming");
  EXPECT_EQ(s.at("started_at"), nullptr);
  EXPECT_EQ(s.at("media").at("callKind"), "video");

  const auto all = steps(*ann_);
  ASSERT_GE(all.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 6, all.end()),
            (std::vector<std::string>{"cmd.handle_signal / invoke received", "engine.signal / dispatch",
                                      "engine.offer / create incoming session", "engine.offer / prepare_incoming_offer",
                                      "engine.offer / session=incoming ringing", "cmd.handle_signal / ok"}));

  ring("c1");  // the same offer again only updates the ringing call
  EXPECT_EQ(ann_->peers().made().size(), 1u);
  EXPECT_EQ(session().at("state"), "incoming");
  EXPECT_TRUE(traced(*ann_, "engine.offer / same-call offer update (store pending SDP)"));
}

TEST_F(CallDispatchTest, ANewOfferThatFailsLeavesNoSession) {
  ann_->peers().fail_create(CallEngineError::platform("audio thread failed to start"));
  EXPECT_EQ(failure(signal("call.offer", from("ben", "c1", {{"sdp", kOffer}}))), "other: platform error: audio thread failed to start");
  EXPECT_TRUE(traced(*ann_, "engine.offer / FAIL create_media_peer"));
  ann_->peers().fail_create(std::nullopt);

  // An SDP the stack refuses: the call's early candidates stay for a later offer.
  ASSERT_TRUE(signal("call.ice", from("ben", "c2", {{"candidate", candidate(1)}})).ok);
  EXPECT_EQ(failure(signal("call.offer", from("ben", "c2", {{"sdp", {{"type", "offer"}, {"sdp", "garbage"}}}}))),
            "other: webrtc error: cannot parse sdp");
  EXPECT_EQ(session(), nullptr);
  ring("c2");
  EXPECT_EQ(ann_->peers().last()->remote_candidates().size(), 1u);
  ASSERT_TRUE(ann_->call("call_engine_reject").ok);

  // A queued candidate the new peer refuses: no session, the candidates are gone.
  ann_->peers().fail_at({kAddCandidate});
  ASSERT_TRUE(signal("call.ice", from("ben", "c3", {{"candidate", candidate(1)}})).ok);
  EXPECT_EQ(failure(signal("call.offer", from("ben", "c3", {{"sdp", kOffer}}))), "other: webrtc error: remote description is not set");
  EXPECT_EQ(session(), nullptr);
}

TEST_F(CallDispatchTest, TheAnswerMakesTheCallActiveOnlyFromItsPartyAndWithSdp) {
  const auto id = call_ben();
  EXPECT_EQ(session().at("state"), "outgoing");
  ASSERT_TRUE(signal("call.answer", from("ben", "other", {{"sdp", kAnswer}})).ok);
  ASSERT_TRUE(signal("call.answer", from("cat", id, {{"sdp", kAnswer}}), "cat").ok);
  EXPECT_EQ(failure(signal("call.answer", from("ben", id))), "other: webrtc error: answer missing sdp");
  EXPECT_EQ(failure(signal("call.answer", from("ben", id, {{"sdp", "v=0"}}))), "other: webrtc error: sdp payload is not an object");
  EXPECT_EQ(session().at("state"), "outgoing");
  EXPECT_TRUE(traced(*ann_, "engine.answer / ignored mismatched call_id"));
  EXPECT_TRUE(traced(*ann_, "engine.answer / ignored mismatched sender"));
  EXPECT_TRUE(ann_->peers().last()->remote_answers().empty());

  ASSERT_TRUE(signal("call.answer", from("ben", id, {{"sdp", kAnswer}})).ok);
  const auto s = session();
  EXPECT_EQ(s.at("state"), "active");
  EXPECT_EQ(s.at("started_at"), now_.load());
  const auto active = ann_->traces().back();
  EXPECT_EQ(active.at("stage"), "cmd.handle_signal");
  const Json drained{{"call_id", id}, {"drained_ice", 0}};
  EXPECT_EQ(ann_->traces().end()[-2].at("detail").dump(), drained.dump());
  EXPECT_EQ(failure(signal("call.answer", from("ben", id, {{"sdp", kAnswer}}))),
            "other: invalid state transition: active -> RemoteAnswer");
}

TEST_F(CallDispatchTest, CandidatesOfTheCallsPeerAreAppliedOthersKept) {
  const auto id = active_call();
  const auto peer = ann_->peers().last();
  ASSERT_TRUE(signal("call.ice", from("ben", id, {{"candidate", candidate(7)}})).ok);
  ASSERT_TRUE(signal("call.ice", from("cat", id, {{"candidate", candidate(8)}}), "cat").ok);
  ASSERT_TRUE(signal("call.ice", from("ben", id, {{"candidate", nullptr}})).ok);
  EXPECT_EQ(peer->remote_candidates(), std::vector<std::string>{candidate(7)["candidate"]});
  EXPECT_TRUE(traced(*ann_, "engine.ice / queued (no active peer yet)"));
  EXPECT_TRUE(traced(*ann_, "engine.ice / empty candidate ignored"));
  EXPECT_EQ(failure(signal("call.ice", from("ben", id, {{"candidate", "not an object"}}))),
            "other: webrtc error: ice candidate is not an object");
  EXPECT_EQ(session().at("state"), "active");
}

TEST_F(CallDispatchTest, NoOneButTheCallsPartyCanSteerOrEndIt) {
  const auto id = active_call();
  ASSERT_TRUE(signal("call.end", from("cat", id), "cat").ok);
  ASSERT_TRUE(signal("call.reject", from("cat", id), "cat").ok);
  ASSERT_TRUE(signal("call.end", from("ben", "another")).ok);
  ASSERT_TRUE(signal("call.offer", from("cat", id, {{"sdp", kOffer}, {"renegotiate", true}, {"media_source", "screen"}}), "cat").ok);
  const auto s = session();
  EXPECT_EQ(s.at("state"), "active");
  EXPECT_EQ(s.at("media").at("hasRemoteVideo"), false);
  EXPECT_TRUE(ann_->peers().last()->remote_offers().empty());
  EXPECT_TRUE(signals_of_type("answer").empty());

  ASSERT_TRUE(signal("call.end", from("ben", id)).ok);
  EXPECT_EQ(session(), nullptr);
  EXPECT_TRUE(ann_->peers().last()->closed());
  EXPECT_TRUE(ann_->peers().last()->released());
  // The same call offered again within five minutes is stale; at five minutes it rings.
  now_ += kRecentlyClosedMs - 1;
  ring(id);
  EXPECT_EQ(session(), nullptr);
  EXPECT_TRUE(traced(*ann_, "engine.signal / ignored stale offer (recently closed)"));
  now_ += 1;
  ring(id);
  EXPECT_EQ(session().at("state"), "incoming");
}

TEST_F(CallDispatchTest, AnOfferForAnotherCallIsDeclinedWhileBusyAndReplacesARingingOne) {
  const auto id = call_ben();
  ASSERT_TRUE(signal("call.offer", from("cat", "c2", {{"sdp", kOffer}}), "cat").ok);
  EXPECT_EQ(session().at("id"), id);
  const auto rejects = signals_of_type("reject");
  ASSERT_EQ(rejects.size(), 1u);
  EXPECT_EQ(rejects[0].at("target_user_id"), ids_.at("cat"));
  EXPECT_EQ(rejects[0].at("call_id"), "c2");
  EXPECT_EQ(rejects[0].at("payload"), (json{{"client_platform", "desktop"}, {"supports_screen_share", true}, {"busy", true}}));
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);

  ring("c3");
  ASSERT_TRUE(signal("call.offer", from("cat", "c4", {{"sdp", kOffer}}), "cat").ok);
  const auto s = session();
  EXPECT_EQ(s.at("id"), "c4");
  EXPECT_EQ(s.at("peer").at("username"), "cat");
  EXPECT_TRUE(traced(*ann_, "engine.offer / replacing active session with new incoming offer"));
}

TEST_F(CallDispatchTest, ASameCallOfferCountsOnlyWhileRingingAndReleasesWaitingCandidates) {
  ring("c1", json::object());  // no SDP yet: the peer has no remote description
  ASSERT_TRUE(signal("call.ice", from("ben", "c1", {{"candidate", candidate(1)}})).ok);
  const auto peer = ann_->peers().last();
  EXPECT_TRUE(peer->remote_candidates().empty());
  ring("c1");
  EXPECT_EQ(peer->remote_candidates(), std::vector<std::string>{candidate(1)["candidate"]});
  ASSERT_TRUE(ann_->call("call_engine_accept").ok);
  ring("c1");
  EXPECT_EQ(peer->remote_offers().size(), 1u);
  EXPECT_TRUE(traced(*ann_, "engine.offer / same-call offer ignored (call not ringing)"));
}

TEST_F(CallDispatchTest, ARenegotiationOfferIsAnsweredAndShowsTheRemoteScreen) {
  ring("c1");
  ASSERT_TRUE(ann_->call("call_engine_accept").ok);
  ASSERT_TRUE(signal("call.offer", from("ben", "c1", {{"sdp", kOffer}, {"renegotiate", true}, {"media_source", "screen"}})).ok);
  const auto answers = signals_of_type("answer");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].at("payload").at("renegotiate"), true);
  EXPECT_EQ(ann_->call("call_engine_get_media_state").value.dump(),
            R"({"callKind":"video","hasLocalVideo":false,"hasRemoteVideo":true,"localVideoSource":null,"remoteVideoSource":"screen"})");

  fail_next("/calls/signal", {{"status", 500}});
  EXPECT_EQ(failure(signal("call.offer", from("ben", "c1", {{"sdp", kOffer}, {"renegotiate", true}}))).substr(0, 38),
            "other: signaling error: api error (500");
}

TEST_F(CallDispatchTest, StartFailuresLeaveNoSessionAndReleaseThePeer) {
  const auto start = [this] { return ann_->call("call_engine_start_outgoing", {{"peerId", ids_.at("ben")}, {"peerUsername", "ben"}}); };
  ann_->peers().fail_create(CallEngineError::signaling("api error (500): down"));
  EXPECT_EQ(failure(start()), "other: signaling error: api error (500): down");
  EXPECT_TRUE(traced(*ann_, "engine.start_outgoing / FAIL create_media_peer"));
  ann_->peers().fail_create(std::nullopt);

  ann_->peers().fail_at({kCreateOffer});
  EXPECT_EQ(failure(start()), "other: webrtc error: scripted create_offer failure");
  EXPECT_TRUE(ann_->peers().last()->released());
  ann_->peers().fail_at({});

  fail_next("/calls/signal", {{"status", 403}, {"body", {{"error", {{"code", "forbidden"}, {"message", "no"}}}}}});
  EXPECT_EQ(failure(start()), "other: signaling error: api error (403): no");
  EXPECT_TRUE(ann_->peers().last()->released());
  EXPECT_EQ(session(), nullptr);
  EXPECT_EQ(ann_->traces().back().at("message"), "FAIL");

  const auto id = call_ben();
  EXPECT_EQ(failure(start()), "other: already in call: " + id);
  EXPECT_TRUE(traced(*ann_, "engine.start_outgoing / blocked already_in_call"));
}

TEST_F(CallDispatchTest, AcceptFailures) {
  EXPECT_EQ(failure(ann_->call("call_engine_accept")), "other: no active call");
  call_ben();
  EXPECT_EQ(failure(ann_->call("call_engine_accept")), "other: invalid state transition: outgoing -> accept");
  EXPECT_TRUE(traced(*ann_, "engine.accept / invalid state"));
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);

  ring("c1");
  ann_->peers().last()->fail_at({kCreateAnswer});
  EXPECT_EQ(failure(ann_->call("call_engine_accept")), "other: webrtc error: no remote offer to answer");
  EXPECT_EQ(session().at("state"), "connecting");
  EXPECT_TRUE(ann_->peers().last()->released());
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);

  now_ += kRecentlyClosedMs;
  ring("c2");
  fail_next("/calls/signal", {{"status", 500}});
  EXPECT_EQ(failure(ann_->call("call_engine_accept")).substr(0, 38), "other: signaling error: api error (500");
  EXPECT_EQ(session().at("state"), "connecting");
  EXPECT_EQ(failure(ann_->call("call_engine_accept")), "other: invalid state transition: connecting -> accept");
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);
  EXPECT_EQ(session(), nullptr);
}

TEST_F(CallDispatchTest, AcceptAnswersTheCallAndPublishesTwice) {
  ring("c1");
  const auto before = ann_->events().size();
  const auto reply = ann_->call("call_engine_accept");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value.at("state"), "active");
  EXPECT_EQ(reply.value.at("started_at"), now_.load());
  std::vector<std::string> published;
  const auto events = ann_->events();
  for (auto e = events.begin() + static_cast<std::ptrdiff_t>(before); e != events.end(); ++e) {
    if (e->first == "call_session") published.push_back(e->second.at("state"));
  }
  EXPECT_EQ(published, (std::vector<std::string>{"connecting", "active"}));
  const auto answer = signals_of_type("answer").at(0);
  EXPECT_EQ(answer.at("payload").at("call_kind"), "voice");
  EXPECT_EQ(answer.at("payload").at("sdp").at("sdp"), kAnswerSdp);
  EXPECT_EQ(failure(ann_->call("call_engine_accept")), "other: invalid state transition: active -> accept");
}

TEST_F(CallDispatchTest, RejectAndHangUp) {
  EXPECT_EQ(failure(ann_->call("call_engine_reject")), "other: no active call");
  EXPECT_TRUE(signals_sent().empty());
  auto hung = ann_->call("call_engine_hangup");
  EXPECT_TRUE(hung.ok);
  EXPECT_EQ(hung.value, nullptr);
  auto all = steps(*ann_);
  EXPECT_EQ(std::vector<std::string>(all.end() - 5, all.end()),
            (std::vector<std::string>{"cmd.hangup / invoke received", "engine.hangup / no active session",
                                      "engine.cleanup / begin", "engine.cleanup / done session=null", "cmd.hangup / ok"}));

  ring("c1");
  fail_next("/calls/signal", {{"status", 500}});
  EXPECT_EQ(failure(ann_->call("call_engine_reject")).substr(0, 38), "other: signaling error: api error (500");
  EXPECT_EQ(session().at("state"), "incoming");
  ASSERT_TRUE(ann_->call("call_engine_reject").ok);
  EXPECT_EQ(session(), nullptr);

  call_ben();  // not answered: no duration
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);
  EXPECT_EQ(signals_of_type("end").back().at("payload").at("duration_ms"), 0);

  active_call();  // 65 s of talk, then the server cannot be reached
  now_ += 65'000;
  fail_next("/calls/signal", {{"mode", "drop"}});
  hung = ann_->call("call_engine_hangup");
  EXPECT_TRUE(hung.ok);
  EXPECT_EQ(session(), nullptr);
  const auto traces = ann_->traces();
  const auto entry = std::find_if(traces.rbegin(), traces.rend(), [](const Json& t) { return t.at("message") == "send end + cleanup"; });
  ASSERT_NE(entry, traces.rend());
  EXPECT_EQ(entry->at("detail").at("duration_ms"), 65'000);
}

TEST_F(CallDispatchTest, MuteSpeakerAndCamera) {
  const auto refusal = "other: feature not supported: " + std::string(commands::kCameraRefusal);
  EXPECT_EQ(commands::kCameraRefusal.size(), 69u);
  EXPECT_EQ(failure(ann_->call("call_engine_set_muted", {{"muted", true}})), "other: no active call");
  EXPECT_EQ(ann_->traces().back().at("detail"), (Json{{"muted", true}}));
  EXPECT_EQ(failure(ann_->call("call_engine_toggle_camera")), "other: no active call");
  EXPECT_EQ(failure(ann_->call("call_engine_get_media_state")), "other: no active call");

  active_call();
  const auto peer = ann_->peers().last();
  auto reply = ann_->call("call_engine_set_muted", {{"muted", true}});
  EXPECT_EQ(reply.value.at("muted"), true);
  EXPECT_EQ(reply.value.at("speaker"), true);
  EXPECT_TRUE(peer->mic_muted());
  reply = ann_->call("call_engine_set_speaker", {{"speaker", false}});
  EXPECT_EQ(reply.value.at("speaker"), false);
  EXPECT_EQ(reply.value.at("muted"), true);
  EXPECT_TRUE(peer->mic_muted());
  ann_->call("call_engine_set_muted", {{"muted", false}});
  EXPECT_FALSE(peer->mic_muted());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(failure(ann_->call("call_engine_toggle_camera")), refusal);
  EXPECT_EQ(ann_->traces().back().at("detail").at("error"), refusal.substr(7));
  EXPECT_EQ(session().at("state"), "active");
}

TEST_F(CallDispatchTest, ScreenShareTogglesWithARenegotiationEachWay) {
  EXPECT_EQ(failure(ann_->call("call_engine_toggle_screen_share")), "other: no active call");
  active_call();
  auto peer = ann_->peers().last();
  const auto offers_before = signals_of_type("offer").size();

  auto on = ann_->call("call_engine_toggle_screen_share");
  ASSERT_TRUE(on.ok) << on.value.dump();
  EXPECT_EQ(on.value.at("localVideoSource"), "screen");
  EXPECT_EQ(on.value.at("callKind"), "video");
  auto offers = signals_of_type("offer");
  ASSERT_EQ(offers.size(), offers_before + 1);
  const auto& sent_on = offers.back().at("payload");
  EXPECT_EQ(sent_on.at("call_kind"), "video");
  EXPECT_EQ(sent_on.at("renegotiate"), true);
  EXPECT_EQ(sent_on.at("media_source"), "screen");
  ASSERT_TRUE(ann_->wait([](const EngineSide& s) {
    const auto events = s.events();
    return std::ranges::any_of(events, [](const auto& e) { return e.first == "call_remote_video"; });
  }));

  auto off = ann_->call("call_engine_toggle_screen_share");
  ASSERT_TRUE(off.ok);
  EXPECT_EQ(off.value.at("hasLocalVideo"), false);
  EXPECT_EQ(off.value.at("localVideoSource"), nullptr);
  const json sent_off = signals_of_type("offer").back().at("payload");
  EXPECT_EQ(sent_off.at("call_kind"), "voice");
  EXPECT_EQ(sent_off.at("renegotiate"), true);
  EXPECT_EQ(sent_off.at("media_source"), nullptr);
  // The sender was joined before the answer: no frame comes after it.
  const int frames = peer->video_frames();
  EXPECT_GT(frames, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(peer->video_frames(), frames);

  // A failed offer leaves the share on; the next toggle switches it off.
  fail_next("/calls/signal", {{"status", 500}});
  EXPECT_EQ(failure(ann_->call("call_engine_toggle_screen_share")).substr(0, 38), "other: signaling error: api error (500");
  EXPECT_EQ(ann_->call("call_engine_get_media_state").value.at("localVideoSource"), "screen");
  const int before_failure = peer->video_frames();
  EXPECT_TRUE(ann_->wait([&](const EngineSide&) { return peer->video_frames() > before_failure; }));
  off = ann_->call("call_engine_toggle_screen_share");
  ASSERT_TRUE(off.ok);
  EXPECT_EQ(off.value.at("localVideoSource"), nullptr);

  // A desktop without a monitor: switching on fails with the platform's error, the share stays off
  // and nothing is offered; with the monitor back the next toggle shares.
  const auto offers_now = signals_of_type("offer").size();
  ann_->set_monitor(false);
  EXPECT_EQ(failure(ann_->call("call_engine_toggle_screen_share")), "other: platform error: screen capture: no monitor to share");
  EXPECT_EQ(ann_->call("call_engine_get_media_state").value.at("localVideoSource"), nullptr);
  EXPECT_EQ(signals_of_type("offer").size(), offers_now);
  ann_->set_monitor(true);
  ASSERT_TRUE(ann_->call("call_engine_toggle_screen_share").ok);
  ASSERT_TRUE(ann_->call("call_engine_toggle_screen_share").ok);

  // A stack that cannot add the track leaves the share off, and the next toggle tries again.
  peer->fail_at({kAddVideo});
  EXPECT_EQ(failure(ann_->call("call_engine_toggle_screen_share")), "other: webrtc error: scripted add_screen_track failure");
  EXPECT_EQ(ann_->call("call_engine_get_media_state").value.at("localVideoSource"), nullptr);
  peer->fail_at({});
  ASSERT_TRUE(ann_->call("call_engine_toggle_screen_share").ok);

  // Hanging up during a share joins the sender before the peer goes.
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);
  const int at_hang_up = peer->video_frames();
  EXPECT_TRUE(peer->released());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(peer->video_frames(), at_hang_up);
}

TEST_F(CallDispatchTest, MediaThatFailsEndsTheCall) {
  const auto id = active_call();
  ann_->peers().last()->fail_media("ICE failed");
  EXPECT_TRUE(ann_->wait([](const EngineSide& s) { return traced(s, "engine.cleanup / done session=null"); }));
  EXPECT_EQ(session(), nullptr);
  EXPECT_TRUE(traced(*ann_, "engine.failure / FAIL call"));
  const auto ends = signals_of_type("end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].at("call_id"), id);
}

TEST_F(CallDispatchTest, AFailedCandidateSendIsRetriedBeforeTheCallEnds) {
  call_ben();
  const auto peer = ann_->peers().last();
  fail_next("/calls/signal", {{"status", 500}});
  peer->gather(1);
  // The failed attempt is logged by the server too; the second one carries the candidate.
  EXPECT_TRUE(ann_->wait([](const EngineSide&) { return signals_of_type("ice").size() == 2; }));
  EXPECT_TRUE(traced(*ann_, "engine.ice_trickle / send failed"));
  EXPECT_EQ(session().at("state"), "outgoing");

  fail_next("/calls/signal", {{"status", 500}, {"count", 2}});
  peer->gather(2);
  EXPECT_TRUE(ann_->wait([](const EngineSide& s) { return traced(s, "engine.failure / FAIL call"); }));
  EXPECT_TRUE(ann_->wait([](const EngineSide& s) { return traced(s, "engine.cleanup / done session=null"); }));
  EXPECT_EQ(session(), nullptr);
}

TEST_F(CallDispatchTest, AFloodOfCandidatesForMadeUpCallsStaysBounded) {
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(signal("call.ice", from("cat", "x" + std::to_string(i), {{"candidate", candidate(i)}}), "cat").ok);
  auto keys = ann_->loop().run([](CallEngine& engine) -> boost::asio::awaitable<std::size_t> {
    auto guard = co_await engine.lock();
    co_return engine.state().queued_candidates.keys();
  }(ann_->engine()));
  EXPECT_EQ(keys, QueuedCandidates::kKeys);
  json huge = candidate(1);
  huge["candidate"] = std::string(100'000, 'a');
  ASSERT_TRUE(signal("call.ice", from("cat", "x", {{"candidate", huge}}), "cat").ok);
  EXPECT_TRUE(traced(*ann_, "engine.ice / dropped (oversized)"));
}

}  // namespace
}  // namespace korvallin::call_engine::testing
