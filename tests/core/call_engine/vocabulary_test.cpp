// The engine's vocabulary on its own: the transition table, the session's JSON forms, the signal
// payload reader and builders, the trace summaries and clock, and the queued-candidate store.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/call_engine/engine/call_session.hpp"
#include "core/call_engine/engine/engine_state.hpp"
#include "core/call_engine/signaling/signal_payload.hpp"
#include "core/call_engine/trace/call_trace.hpp"

namespace korvallin::call_engine {
namespace {

using namespace std::chrono_literals;

TEST(CallTransition, EveryCellOfTheTable) {
  constexpr std::array states{CallState::idle, CallState::outgoing, CallState::incoming,
                              CallState::connecting, CallState::active, CallState::ended};
  constexpr std::array events{CallEvent::start_outgoing, CallEvent::receive_offer, CallEvent::remote_answer,
                              CallEvent::remote_reject, CallEvent::remote_end, CallEvent::local_accept,
                              CallEvent::local_reject, CallEvent::local_hangup, CallEvent::media_connected};
  // Columns as in `events`; "-" is refused.
  const std::array<std::array<const char*, 9>, 6> expected{{
      {"outgoing", "incoming", "-", "-", "-", "-", "-", "-", "-"},
      {"-", "-", "connecting", "ended", "ended", "-", "-", "ended", "-"},
      {"-", "-", "-", "-", "ended", "connecting", "ended", "-", "-"},
      {"-", "-", "-", "ended", "ended", "-", "-", "ended", "active"},
      {"-", "-", "-", "-", "ended", "-", "-", "ended", "-"},
      {"ended", "ended", "ended", "ended", "ended", "ended", "ended", "ended", "ended"},
  }};
  int cells = 0;
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (std::size_t e = 0; e < events.size(); ++e, ++cells) {
      const auto next = transition(states[s], events[e]);
      const std::string want = expected[s][e];
      const std::string cell = std::string(state_text(states[s])) + " x " + std::string(event_name(events[e]));
      if (want == "-") {
        ASSERT_FALSE(next) << cell;
        EXPECT_EQ(next.error().display(), "invalid state transition: " + std::string(state_text(states[s])) + " -> " +
                                              std::string(event_name(events[e])));
      } else {
        ASSERT_TRUE(next) << cell;
        EXPECT_EQ(state_text(*next), want) << cell;
      }
    }
  }
  EXPECT_EQ(cells, 54);
}

TEST(CallEngineError, DisplayTextsAndTheCommandError) {
  EXPECT_EQ(CallEngineError::already_in_call("c1").display(), "already in call: c1");
  EXPECT_EQ(CallEngineError::signaling("x").display(), "signaling error: x");
  EXPECT_EQ(CallEngineError::platform("x").display(), "platform error: x");
  EXPECT_EQ(CallEngineError::not_supported("x").display(), "feature not supported: x");
  const auto wire = command_error(CallEngineError::no_active_call()).serialize();
  EXPECT_EQ(wire.at("kind"), "other");
  EXPECT_EQ(wire.at("message"), "no active call");
}

TEST(CallSessionJson, SnapshotOfANewOutgoingCallByteForByte) {
  const auto session = new_session("c1", CallPeer{"u2", "ben", std::nullopt}, CallDirection::outgoing, CallKind::voice);
  EXPECT_EQ(session_snapshot(session).dump(),
            R"({"id":"c1","peer":{"id":"u2","username":"ben","display_name":null},"state":"outgoing",)"
            R"("direction":"outgoing","muted":false,"speaker":true,"started_at":null,"media":{"hasLocalVideo":false,)"
            R"("hasRemoteVideo":false,"localVideoSource":null,"remoteVideoSource":null,"callKind":"voice"}})");
}

TEST(CallSessionJson, MediaStateViewByteForByte) {
  struct Case {
    CallKind kind;
    std::optional<MediaSource> local;
    bool remote;
    std::optional<MediaSource> remote_source;
    const char* want;
  };
  const Case cases[] = {
      {CallKind::video, std::nullopt, false, std::nullopt,
       R"({"hasLocalVideo":false,"hasRemoteVideo":false,"localVideoSource":null,"remoteVideoSource":null,"callKind":"video"})"},
      {CallKind::voice, MediaSource::screen, false, std::nullopt,
       R"({"hasLocalVideo":true,"hasRemoteVideo":false,"localVideoSource":"screen","remoteVideoSource":null,"callKind":"video"})"},
      {CallKind::voice, std::nullopt, true, MediaSource::screen,
       R"({"hasLocalVideo":false,"hasRemoteVideo":true,"localVideoSource":null,"remoteVideoSource":"screen","callKind":"video"})"},
  };
  for (const auto& c : cases) {
    auto session = new_session("c1", CallPeer{"u2", "ben", "Ben"}, CallDirection::incoming, c.kind);
    session.local_video_source = c.local;
    session.remote_video = c.remote;
    session.remote_video_source = c.remote_source;
    EXPECT_EQ(media_state_view(session).dump(), c.want);
  }
}

TEST(SignalPayloadReader, AcceptsAndRefusesAsAJsonReaderWould) {
  struct Case {
    const char* input;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {R"({"call_id":"c1","from_user_id":"u1"})", ""},
      {R"({"call_id":"c1","from_user_id":"u1","renegotiate":null,"device_id":"d","sdp":null})", ""},
      {R"({"call_id":"c1"})", "missing field `from_user_id`"},
      {R"({})", "missing field `call_id`"},
      {R"({"call_id":null,"from_user_id":"u1"})", "invalid type: null, expected a string"},
      {R"({"call_id":5,"from_user_id":"u1"})", "invalid type: integer `5`, expected a string"},
      {R"({"call_id":"c1","from_user_id":"u1","renegotiate":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"call_id":"c1","from_user_id":"u1","call_kind":[1]})", "invalid type: sequence, expected a string"},
      {R"(["c1","u1",null,"video"])", ""},
      {R"(["c1"])", "invalid length 1, expected struct SignalPayload with 11 elements"},
      {R"([])", "invalid length 0, expected struct SignalPayload with 11 elements"},
      {R"(["c1","u1",null,null,null,null,null,null,null,null,null,"extra"])", "invalid length 12, expected fewer elements in array"},
      {R"("x")", R"(invalid type: string "x", expected struct SignalPayload)"},
      {R"(null)", "invalid type: null, expected struct SignalPayload"},
      {R"(2.5)", "invalid type: floating point `2.5`, expected struct SignalPayload"},
  };
  for (const auto& c : cases) {
    const auto read = read_signal_payload(Json::parse(c.input));
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read) << c.input << ": " << read.error();
    } else {
      ASSERT_FALSE(read) << c.input;
      EXPECT_EQ(read.error(), c.error) << c.input;
    }
  }
  const auto by_position = read_signal_payload(Json::parse(R"(["c1","u1",null,"video"])"));
  EXPECT_EQ(by_position->call_id, "c1");
  EXPECT_EQ(by_position->kind(), CallKind::video);
  EXPECT_FALSE(by_position->sdp);
}

TEST(SignalPayloadReader, KindAndSourceAreReadStrictly) {
  auto payload = *read_signal_payload(Json::parse(R"({"call_id":"c","from_user_id":"u","call_kind":"VIDEO","media_source":"Screen"})"));
  EXPECT_EQ(payload.kind(), CallKind::voice);
  EXPECT_EQ(payload.source(), MediaSource::camera);
  payload.media_source.reset();
  EXPECT_EQ(payload.source(), std::nullopt);
}

TEST(SignalPayloads, SdpReaderAndBuilders) {
  const std::pair<const char*, const char*> refused[] = {
      {R"("v=0")", "webrtc error: sdp payload is not an object"},
      {R"({})", "webrtc error: sdp.type missing"},
      {R"({"type":"offer"})", "webrtc error: sdp.sdp missing"},
      {R"({"type":1,"sdp":"v=0"})", "webrtc error: sdp.type missing"},
  };
  for (const auto& [input, text] : refused) EXPECT_EQ(parse_sdp_payload(Json::parse(input)).error().display(), text) << input;
  EXPECT_EQ(parse_sdp_payload(Json::parse(R"({"type":"answer","sdp":"v=0","x":1})"))->sdp, "v=0");

  EXPECT_EQ(sdp_signal_payload(Json{{"type", "offer"}, {"sdp", "v=0"}}, CallKind::voice, false, std::nullopt).dump(),
            R"({"sdp":{"type":"offer","sdp":"v=0"},"call_kind":"voice","renegotiate":false,"media_source":null,)"
            R"("client_platform":"desktop","supports_screen_share":true})");
  EXPECT_EQ(ice_signal_payload(Json{{"candidate", "candidate:1"}}).dump(),
            R"({"candidate":{"candidate":"candidate:1","sdpMid":null,"sdpMLineIndex":null,"usernameFragment":null}})");
}

TEST(SignalPayloads, StaleOfferOnlyWithinFiveMinutesOfTheClose) {
  const auto payload = *read_signal_payload(Json::parse(R"({"call_id":"c1","from_user_id":"u1"})"));
  const std::optional<std::string> closed = "c1";
  const std::int64_t at = 1'000'000;
  EXPECT_TRUE(is_stale_offer("call.offer", payload, closed, at, at + 299'999));
  EXPECT_FALSE(is_stale_offer("call.offer", payload, closed, at, at + 300'000));
  EXPECT_TRUE(is_stale_offer("call.offer", payload, closed, at, at - 5000));  // the clock went back
  EXPECT_FALSE(is_stale_offer("offer", payload, closed, at, at));
  EXPECT_FALSE(is_stale_offer("call.answer", payload, closed, at, at));
  EXPECT_FALSE(is_stale_offer("call.offer", payload, std::string("c2"), at, at));
  EXPECT_FALSE(is_stale_offer("call.offer", payload, std::nullopt, at, at));
}

TEST(CallTraceSummaries, SdpSummaryKeepsWholeCharactersAtTheLimit) {
  // 95 ASCII characters, then "é" (two bytes) as the 96th code point, then more.
  const std::string sdp = "m=audio " + std::string(87, 'a') + "\xC3\xA9" + "m=video tail";
  const auto summary = sdp_summary(Json{{"type", "offer"}, {"sdp", sdp}});
  EXPECT_EQ(summary.at("type"), "offer");
  EXPECT_EQ(summary.at("sdp_chars"), sdp.size());
  EXPECT_EQ(summary.at("has_audio"), true);
  EXPECT_EQ(summary.at("has_video"), true);
  EXPECT_EQ(summary.at("sdp_preview"), sdp.substr(0, 97));

  EXPECT_EQ(sdp_summary(Json{{"type", 3}, {"sdp", 1}}).dump(),
            R"({"type":3,"sdp_chars":0,"has_audio":false,"has_video":false,"sdp_preview":""})");
  EXPECT_EQ(sdp_summary(Json("v=0")).at("type"), nullptr);
}

TEST(CallTraceSummaries, CandidateSummaryByJsonType) {
  const std::string line = "candidate:1 1 udp 1 203.0.113.1 5000 typ srflx " + std::string(92, 'x') + "\xE2\x82\xAC" + "z";
  ASSERT_EQ(first_code_points(line, 140).size(), 142u);  // the 140th code point is the 3-byte euro sign
  const auto summary = candidate_summary(Json{{"candidate", line}, {"sdpMLineIndex", 0}});
  const Json want{{"chars", line.size()}, {"preview", line.substr(0, 142)}, {"sdpMid", nullptr},
                  {"sdpMLineIndex", 0}, {"is_host", false}, {"is_srflx", true}, {"is_relay", false}};
  EXPECT_EQ(summary.dump(), want.dump());
  const auto bare = candidate_summary(Json("typ host typ relay"));
  EXPECT_FALSE(bare.contains("sdpMid"));
  EXPECT_EQ(bare.at("is_host"), true);
  EXPECT_EQ(bare.at("is_relay"), true);
  for (const char* passthrough : {"null", "true", "7", "[1,2]"}) {
    EXPECT_EQ(candidate_summary(Json::parse(passthrough)), Json::parse(passthrough));
  }
}

TEST(CallTraceClock, UnixMillisecondsAndBefore1970) {
  const auto epoch = std::chrono::system_clock::time_point{};
  EXPECT_EQ(unix_ms(epoch - 1ms), 0);
  EXPECT_EQ(unix_ms(epoch - std::chrono::hours(24 * 365)), 0);
  EXPECT_EQ(unix_ms(epoch + 1500ms + std::chrono::microseconds(999)), 1500);
}

TEST(CallTraceEntries, DetailForms) {
  std::vector<Json> entries;
  const EventSink sink = [&entries](std::string_view name, const Json& payload) {
    EXPECT_EQ(name, "call_engine_log");
    entries.push_back(payload);
  };
  emit_call_trace(sink, "engine.x", "no detail");
  emit_call_trace_pairs(sink, "engine.x", "no pairs", {});
  emit_call_trace_pairs(sink, "engine.x", "twice", {{"a", 1}, {"b", 2}, {"a", 3}});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].at("detail"), nullptr);
  EXPECT_EQ(entries[1].at("detail"), Json::object());
  EXPECT_EQ(entries[2].at("detail").dump(), R"({"a":3,"b":2})");
  EXPECT_GT(entries[0].at("ts_ms").get<std::int64_t>(), 0);
  // A sink that cannot deliver is no failure of the step.
  emit_call_trace({[](std::string_view, const Json&) { throw std::runtime_error("closed"); }}, "engine.x", "lost");
}

TEST(QueuedCandidates, KeyedByCallAndSenderAndBounded) {
  QueuedCandidates q;
  EXPECT_TRUE(q.take("c1", "u1").empty());
  q.queue("c1", "u1", 1);
  q.queue("c1", "u1", 2);
  q.queue("c1", "u2", 3);
  q.queue("c10", "u1", 4);
  EXPECT_EQ(q.take("c1", "u1"), (std::vector<Json>{1, 2}));
  q.queue("c1", "u1", 5);
  q.forget("c1");
  EXPECT_TRUE(q.take("c1", "u1").empty());
  EXPECT_TRUE(q.take("c1", "u2").empty());
  EXPECT_EQ(q.take("c10", "u1"), (std::vector<Json>{4}));

  for (std::size_t i = 0; i < QueuedCandidates::kPerKey; ++i) EXPECT_TRUE(q.queue("full", "u", i));
  EXPECT_FALSE(q.queue("full", "u", "one too many"));
  for (std::size_t i = 0; i < QueuedCandidates::kKeys; ++i) q.queue("k" + std::to_string(i), "u", i);
  EXPECT_EQ(q.keys(), QueuedCandidates::kKeys);
  EXPECT_TRUE(q.take("full", "u").empty());  // the oldest key went first
  EXPECT_EQ(q.take("k15", "u"), (std::vector<Json>{15}));
}

}  // namespace
}  // namespace korvallin::call_engine
