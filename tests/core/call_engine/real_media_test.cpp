// Calls with real media: two engines through the fake server, each on GStreamer's webrtcbin with
// a fake sound card whose microphone hears its own tone; ICE inside this test's network namespace.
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
    if (const char* netns = std::getenv("KORVALLIN_NETNS"); netns && std::string_view(netns) == "none") {
      GTEST_SKIP() << "no network namespace could be made here: calls would reach outside this machine";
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

}  // namespace
}  // namespace korvallin::call_engine::testing
