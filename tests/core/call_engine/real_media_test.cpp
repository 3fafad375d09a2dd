// Calls with real media: two engines through the fake server, each on GStreamer's webrtcbin with
// a fake sound card whose microphone hears its own tone; ICE inside this test's network namespace.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "call_fixture.hpp"
#include "core/call_engine/platform/fake_audio_facility.hpp"
#include "core/call_engine/webrtc/gst_media_peer.hpp"
#include "tone.hpp"

namespace korvallin::call_engine::testing {
namespace {

using namespace std::chrono_literals;

constexpr double kAnnTone = 440.0;
constexpr double kBenTone = 660.0;

// The latest `window` of what a fake speaker played.
std::vector<float> last_played(const FakeAudioFacility& facility, std::chrono::milliseconds window) {
  auto played = facility.played();
  const auto keep = static_cast<std::size_t>(window.count()) * 48;
  if (played.size() > keep) played.erase(played.begin(), played.end() - static_cast<std::ptrdiff_t>(keep));
  return played;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class RealMediaTest : public CallEngineTest {
 protected:
  void SetUp() override {
    if (const char* netns = std::getenv("KORVALLIN_NETNS"); !netns || std::string_view(netns) != "own") {
      GTEST_SKIP() << "not inside a network namespace of its own (in_netns.sh): calls would reach outside loopback";
    }
    CallEngineTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ann_audio_->set_tone(kAnnTone);
    ben_audio_->set_tone(kBenTone);
  }
  void TearDown() override {
    ann_.reset();
    ben_.reset();
    server().post("webrtc", json::object());
    CallEngineTest::TearDown();
  }

  void sides() {
    ann_ = side(kAnn, unix_ms_now, gstreamer_media(ann_audio_), ann_audio_);
    ben_ = side(kBen, unix_ms_now, gstreamer_media(ben_audio_), ben_audio_);
  }
  void call_and_answer() {
    auto started = ann_->call("call_engine_start_outgoing", {{"peerId", ids_.at("ben")}, {"peerUsername", "ben"}});
    ASSERT_TRUE(started.ok) << started.value.dump();
    ASSERT_TRUE(in_state(*ben_, "incoming"));
    auto accepted = ben_->call("call_engine_accept");
    ASSERT_TRUE(accepted.ok) << accepted.value.dump();
    ASSERT_TRUE(in_state(*ann_, "active"));
  }
  // Each speaker carries the other side's tone.
  void each_hears_the_other() {
    EXPECT_TRUE(eventually([&] { return hears(last_played(*ann_audio_, 500ms), kBenTone, kAnnTone); }, 5s))
        << "ann's speaker: " << tone_power(last_played(*ann_audio_, 500ms), kBenTone);
    EXPECT_TRUE(eventually([&] { return hears(last_played(*ben_audio_, 500ms), kAnnTone, kBenTone); }, 5s))
        << "ben's speaker: " << tone_power(last_played(*ben_audio_, 500ms), kAnnTone);
  }

  // A peer made for ann as the engine would make it.
  CallResult<std::unique_ptr<MediaPeer>> make_peer(const std::shared_ptr<FakeAudioFacility>& audio) {
    return ann_->loop().run(gstreamer_media(audio)->create_media_peer(
        {.input_device_id = {}, .output_device_id = {}, .muted = false, .api = ann_->api_handle(), .on_media_failed = {}}));
  }
  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return ann_->loop().run(std::move(work));
  }

  std::shared_ptr<FakeAudioFacility> ann_audio_ = FakeAudioFacility::one_of_each();
  std::shared_ptr<FakeAudioFacility> ben_audio_ = FakeAudioFacility::one_of_each();
  std::unique_ptr<EngineSide> ann_;
  std::unique_ptr<EngineSide> ben_;
};

TEST_F(RealMediaTest, HostCandidatesCarryEachSidesToneAndHangUpStopsTheAudio) {
  server().post("webrtc", {{"reply", {{"ice_servers", json::array({{{"urls", "stun:10.77.0.1:9"}}})}}}});
  sides();
  call_and_answer();
  each_hears_the_other();

  const auto hung_up = std::chrono::steady_clock::now();
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);
  EXPECT_TRUE(in_state(*ben_, "none"));
  EXPECT_TRUE(eventually([&] { return ann_audio_->running_streams() == 0 && ben_audio_->running_streams() == 0; }, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, 2s);
}

TEST_F(RealMediaTest, APeerRefusesWhatItCannotTakeAndAnswersTheOfferItWasGiven) {
  server().post("webrtc", {{"reply", {{"ice_servers", json::array({{{"urls", "stun:10.77.0.1:9"}}})}}}});
  sides();
  auto caller = make_peer(ben_audio_);
  auto callee = make_peer(ann_audio_);
  ASSERT_TRUE(caller.has_value() && callee.has_value());
  MediaPeer& a = **caller;
  MediaPeer& b = **callee;
  const json host = {{"candidate", "candidate:1 1 udp 2122260223 10.77.0.1 50000 typ host"}, {"sdpMLineIndex", 0}};

  EXPECT_EQ(run(add_remote_candidate(b, host)).error().display(), "webrtc error: remote description is not set");
  EXPECT_TRUE(run(b.create_answer()).error().display().starts_with("webrtc error: "));
  EXPECT_EQ(run(b.set_remote_offer("not sdp at all")).error().display(), "webrtc error: sdp does not parse");
  EXPECT_FALSE(b.has_remote_description());

  // A renegotiation offer does not wait for gathering, which the unreachable STUN server holds up to its 10 s
  // limit; half of that tells the two apart on a loaded machine too.
  const auto asked = std::chrono::steady_clock::now();
  auto offer = run(a.create_offer(true));
  ASSERT_TRUE(offer.has_value()) << offer.error().display();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_EQ(offer->at("type"), "offer");
  const std::string sdp = offer->at("sdp");
  EXPECT_NE(sdp.find("m=audio"), std::string::npos);
  EXPECT_NE(sdp.find("OPUS/48000"), std::string::npos) << sdp;

  // Whatever the type says, the description is applied as an offer.
  ASSERT_TRUE(run(apply_remote_description(b, json{{"type", "answer"}, {"sdp", sdp}})).has_value());
  EXPECT_TRUE(b.has_remote_description());
  EXPECT_EQ(run(add_remote_candidate(b, json{{"candidate", "candidate:bogus"}})).error().display(),
            "webrtc error: ice candidate does not parse: candidate:bogus");
  EXPECT_TRUE(run(add_remote_candidate(b, host)).has_value());
  EXPECT_TRUE(run(add_remote_candidate(b, json{{"sdpMid", "audio0"}})).has_value());  // the end of the candidates
  auto answer = run(b.create_answer());
  ASSERT_TRUE(answer.has_value()) << answer.error().display();
  EXPECT_EQ(answer->at("type"), "answer");

  ASSERT_TRUE(run(a.close()).has_value());
  ASSERT_TRUE(run(b.close()).has_value());
  EXPECT_EQ(ann_audio_->running_streams(), 0);
  EXPECT_EQ(ben_audio_->running_streams(), 0);
}

TEST_F(RealMediaTest, ConstructionFailsOnAnUnusableIceUrlOrWithoutAMicrophone) {
  sides();
  server().post("webrtc", {{"reply", {{"ice_servers", json::array({{{"urls", "http://10.77.0.1"}}})}}}});
  EXPECT_EQ(make_peer(ann_audio_).error().display(), "webrtc error: invalid ICE server url: http://10.77.0.1");
  EXPECT_TRUE(ann_audio_->opened().empty());  // no audio was started

  server().post("webrtc", {{"reply", json::object()}});
  auto deaf = std::make_shared<FakeAudioFacility>();
  deaf->set_devices({{.key = "spk", .name = "Speaker", .input_configs = std::vector<StreamConfig>{},
                      .output_configs = std::vector<StreamConfig>{{1, 48000, SampleFormat::f32}}}});
  deaf->set_defaults(std::nullopt, "spk");
  EXPECT_EQ(make_peer(deaf).error().display(), "platform error: no input audio device");
  EXPECT_EQ(deaf->running_streams(), 0);
}

TEST_F(RealMediaTest, AStunServerThatNeverAnswersDelaysTheFirstOfferAtMostTenSeconds) {
  // A socket that takes STUN requests and answers none.
  const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(3479);
  ::inet_pton(AF_INET, "10.77.0.1", &at.sin_addr);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  server().post("webrtc", {{"reply", {{"ice_servers", json::array({{{"urls", "stun:10.77.0.1:3479"}}})}}}});
  sides();
  auto peer = make_peer(ann_audio_);
  ASSERT_TRUE(peer.has_value());
  const auto asked = std::chrono::steady_clock::now();
  auto offer = run((*peer)->create_offer(false));
  const auto waited = std::chrono::steady_clock::now() - asked;
  ::close(silent);
  ASSERT_TRUE(offer.has_value());
  // libnice gives up on a silent STUN server after about 2 s; the wait never passes 10 s.
  EXPECT_LT(waited, 10500ms);
  EXPECT_NE(offer->at("sdp").get<std::string>().find("typ host"), std::string::npos);
}

TEST_F(RealMediaTest, AScreenShareSwitchedOnOffAndOnAgainIsAnsweredEachTime) {
  server().post("webrtc", {{"reply", {{"ice_servers", json::array({{{"urls", "stun:10.77.0.1:9"}}})}}}});
  sides();
  call_and_answer();
  const auto answers_before = signals_of_type("answer").size();
  const auto ben_answered = [&](std::size_t n) {
    return eventually([&] { return signals_of_type("answer").size() == answers_before + n; }, 5s);
  };
  const auto last_offer = [&] { return signals_of_type("offer").back().at("payload").at("sdp").at("sdp").get<std::string>(); };

  // Off keeps the video section sending (only the frames stop), so each offer is answerable.
  for (const bool on : {true, false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    const auto answered = signals_of_type("answer").size() - answers_before + 1;
    ASSERT_TRUE(ann_->call("call_engine_toggle_screen_share").ok);
    const std::string offer = last_offer();
    EXPECT_NE(offer.find("VP8/90000"), std::string::npos) << offer;
    EXPECT_NE(offer.find("a=sendonly"), std::string::npos) << offer;
    ASSERT_TRUE(ben_answered(answered));
  }
  EXPECT_EQ(ben_->call("call_engine_get_media_state").value.at("remoteVideoSource"), "screen");
  EXPECT_TRUE(in_state(*ben_, "active"));

  each_hears_the_other();
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);
  EXPECT_TRUE(in_state(*ben_, "none"));
}

TEST_F(RealMediaTest, ChosenDevicesCarryOverToTheNextCallAndMoveTheRunningOne) {
  server().post("webrtc", {{"reply", {{"ice_servers", json::array({{{"urls", "stun:10.77.0.1:9"}}})}}}});
  const StreamConfig mono{1, 48000, SampleFormat::f32};
  const std::vector<StreamConfig> none;
  ann_audio_->set_devices({{"mic", "Mic", std::vector{mono}, none},
                           {"speaker", "Speaker", none, std::vector{mono}},
                           {"usb", "USB mic", std::vector{mono}, none},
                           {"usb-out", "USB out", none, std::vector{mono}}});
  sides();
  auto listed = ann_->call("call_engine_list_audio_devices");
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value.at("inputs").at(1), (json{{"id", "input:1"}, {"isDefault", false}, {"label", "USB mic"}}));

  ASSERT_TRUE(ann_->call("call_engine_set_audio_devices", {{"inputDeviceId", "input:1"}, {"outputDeviceId", "output:1"}}).ok);
  EXPECT_TRUE(traced(*ann_, "cmd.set_audio_devices / invoke"));
  call_and_answer();
  EXPECT_EQ(ann_audio_->opened(), (std::vector<std::string>{"in:usb", "out:usb-out"}));

  const auto moved = ann_->call("call_engine_set_audio_devices", {{"inputDeviceId", nullptr}, {"outputDeviceId", nullptr}});
  ASSERT_TRUE(moved.ok) << moved.value.dump();
  EXPECT_EQ(ann_audio_->opened(), (std::vector<std::string>{"in:usb", "out:usb-out", "in:mic", "out:speaker"}));
  EXPECT_EQ(ann_audio_->running_streams(), 2);
  each_hears_the_other();
  ASSERT_TRUE(ann_->call("call_engine_hangup").ok);
}

}  // namespace
}  // namespace korvallin::call_engine::testing
