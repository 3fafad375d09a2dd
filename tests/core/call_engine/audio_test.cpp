// The call's audio on the fake sound card: which devices count and how an id finds one, the
// microphone's conversion and framing, mute, the playback queue, and the Opus round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <thread>

#include "core/call_engine/media/audio/audio_devices.hpp"
#include "core/call_engine/media/audio/audio_pipeline.hpp"
#include "core/call_engine/media/audio/opus_codec.hpp"
#include "core/call_engine/media/audio/sample_convert.hpp"
#include "core/call_engine/platform/fake_audio_facility.hpp"
#include "tone.hpp"

namespace korvallin::call_engine::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const StreamConfig kMono48{.channels = 1, .rate = 48000, .format = SampleFormat::f32};
const std::vector<StreamConfig> kNone{};

AudioDevice input(std::string key, std::optional<std::string> name, StreamConfig config = kMono48) {
  return {.key = std::move(key), .name = std::move(name), .input_configs = std::vector{config}, .output_configs = kNone};
}
AudioDevice output(std::string key, std::optional<std::string> name) {
  return {.key = std::move(key), .name = std::move(name), .input_configs = kNone, .output_configs = std::vector{kMono48}};
}

// Mic A (default), a device whose configurations cannot be read, the speaker (default), a
// headset with both directions, and a microphone without a readable name.
std::shared_ptr<FakeAudioFacility> desk() {
  auto f = std::make_shared<FakeAudioFacility>();
  f->set_devices({input("a", "Mic A"),
                  {.key = "broken", .name = "Broken", .input_configs = std::nullopt, .output_configs = std::nullopt},
                  output("spk", "Speaker"),
                  {.key = "head", .name = "Headset", .input_configs = std::vector{kMono48}, .output_configs = std::vector{kMono48}},
                  input("b", std::nullopt)});
  f->set_defaults("a", "spk");
  return f;
}

TEST(AudioDevicesTest, AnIdPicksByPositionAmongItsDirectionElseTheDefault) {
  auto f = desk();
  const std::vector<std::pair<std::optional<std::string>, std::string>> inputs = {
      {std::nullopt, "a"}, {"input:", "a"},  {"input:0", "a"},   {"input:1", "head"}, {"input:+2", "b"},
      {"input:3", "a"},    {"input:1x", "a"}, {"input:-1", "a"}, {"output:0", "a"},   {"input:99999999999999999999999", "a"},
  };
  for (const auto& [id, key] : inputs) {
    auto picked = pick_input_device(*f, id);
    ASSERT_TRUE(picked.has_value()) << id.value_or("none");
    EXPECT_EQ(picked->key, key) << id.value_or("none");
  }
  EXPECT_EQ(pick_output_device(*f, "output:1")->key, "head");
  EXPECT_EQ(pick_output_device(*f, "output:2")->key, "spk");
  EXPECT_EQ(pick_output_device(*f, "input:0")->key, "spk");

  f->fail_listing("server went away");
  EXPECT_EQ(pick_input_device(*f, "input:0").error().display(), "platform error: server went away");
  EXPECT_EQ(pick_input_device(*f, std::nullopt)->key, "a");  // no list needed for the default

  f->fail_listing(std::nullopt);
  f->set_devices({});
  f->set_defaults(std::nullopt, std::nullopt);
  EXPECT_EQ(pick_input_device(*f, "input:0").error().display(), "platform error: no input audio device");
  EXPECT_EQ(pick_output_device(*f, std::nullopt).error().display(), "platform error: no output audio device");
}

TEST(AudioDevicesTest, TheListNumbersEachDirectionWithoutGapsAndMarksTheDefaultByName) {
  auto f = desk();
  EXPECT_EQ(*list_audio_devices(*f), (Json{{"inputs",
                                             {{{"id", "input:0"}, {"label", "Mic A"}, {"isDefault", true}},
                                              {{"id", "input:1"}, {"label", "Headset"}, {"isDefault", false}},
                                              {{"id", "input:2"}, {"label", "Input 2"}, {"isDefault", false}}}},
                                            {"outputs",
                                             {{{"id", "output:0"}, {"label", "Speaker"}, {"isDefault", true}},
                                              {{"id", "output:1"}, {"label", "Headset"}, {"isDefault", false}}}}}));

  // Two inputs named like the default are both marked; no default output marks none.
  f->set_devices({input("a", "Mic"), input("twin", "Mic"), output("spk", "Speaker")});
  f->set_defaults("a", std::nullopt);
  const auto listed = *list_audio_devices(*f);
  EXPECT_TRUE(listed.at("inputs").at(0).at("isDefault"));
  EXPECT_TRUE(listed.at("inputs").at(1).at("isDefault"));
  EXPECT_FALSE(listed.at("outputs").at(0).at("isDefault"));

  f->fail_listing("no server");
  EXPECT_EQ(list_audio_devices(*f).error().display(), "platform error: no server");
}

TEST(SampleConvertTest, BlocksBecome48kMonoSixteenBit) {
  // 10 ms of stereo at 32 kHz: 320 mono values, 480 samples, sample i from value floor(i / 1.5).
  std::vector<float> stereo;
  for (int i = 0; i < 320; ++i) {
    stereo.push_back(static_cast<float>(i) / 1000.0F);
    stereo.push_back(static_cast<float>(i) / 1000.0F + 0.0002F);
  }
  const auto from_stereo = to_mono_48k(stereo, 32000, 2);
  ASSERT_EQ(from_stereo.size(), 480u);
  for (std::size_t i = 0; i < 6; ++i) {
    const double mono = static_cast<double>(static_cast<std::size_t>(static_cast<double>(i) / 1.5)) / 1000.0 + 0.0001;
    EXPECT_EQ(from_stereo[i], static_cast<std::int16_t>(static_cast<float>(mono) * 32767.0)) << i;
  }
  // 10 ms of mono at 16 kHz: each value three times.
  std::vector<float> mono(160);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(i) / 200.0F;
  const auto from_mono = to_mono_48k(mono, 16000, 1);
  ASSERT_EQ(from_mono.size(), 480u);
  EXPECT_EQ(from_mono[3], from_mono[5]);
  EXPECT_NE(from_mono[5], from_mono[6]);
  // Limits: clamped, scaled by 32767, truncated toward zero; a short last group still divides by the count.
  EXPECT_EQ(to_mono_48k(std::vector<float>{1.5F, -1.5F, 0.00002F, -1.0F}, 48000, 1),
            (std::vector<std::int16_t>{32767, -32767, 0, -32767}));
  EXPECT_EQ(to_mono_48k(std::vector<float>{1.0F, 1.0F, 1.0F}, 48000, 2), (std::vector<std::int16_t>{32767, 16383}));
  EXPECT_TRUE(to_mono_48k({}, 44100, 2).empty());
}

TEST(PlaybackQueueTest, SilenceWhenDryCappedAt200msAndLaidOntoTheOutputsRateAndChannels) {
  PlaybackQueue q;
  std::vector<float> out(8, 1.0F);
  q.fill(out, 48000, 1);
  EXPECT_EQ(out, std::vector<float>(8, 0.0F));

  q.push(0, std::vector<std::int16_t>{32767, -32768, 100});
  q.fill(out, 48000, 1);
  EXPECT_EQ(out[0], 1.0F);
  EXPECT_FLOAT_EQ(out[1], -32768.0F / 32767.0F);
  EXPECT_EQ(std::vector<float>(out.begin() + 3, out.end()), std::vector<float>(5, 0.0F));

  // 300 ms pushed: the newest 200 ms stay.
  std::vector<std::int16_t> ramp(14400);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i);
  q.push(0, ramp);
  EXPECT_EQ(q.size(), PlaybackQueue::kCapSamples);
  std::vector<float> first(1);
  q.fill(first, 48000, 1);
  EXPECT_FLOAT_EQ(first[0], 4800.0F / 32767.0F);

  // 44.1 kHz stereo: both channels alike, values interpolated, 48/44.1 samples used per frame.
  PlaybackQueue resampled;
  std::vector<std::int16_t> steps(960);
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<std::int16_t>(i * 10);
  resampled.push(0, steps);
  std::vector<float> stereo(2 * 441);
  resampled.fill(stereo, 44100, 2);
  for (std::size_t f = 0; f < 441; ++f) {
    EXPECT_EQ(stereo[2 * f], stereo[2 * f + 1]);
    EXPECT_NEAR(stereo[2 * f] * 32767.0F, static_cast<float>(f) * 10.0F * 48000.0F / 44100.0F, 0.5F) << f;
  }
  EXPECT_NEAR(static_cast<double>(resampled.size()), 960.0 - 480.0, 1.0);
}

std::vector<std::int16_t> sine(double hz, std::size_t count, double amplitude = 12000.0) {
  std::vector<std::int16_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
  return out;
}

TEST(PlaybackQueueTest, TwoTracksAreMixedAtTheirOwnSpeedAndTheSumIsClipped) {
  // Two people at once, 60 ms each in 20 ms packets, one track a packet ahead of the other.
  PlaybackQueue q;
  const auto low = sine(600.0, 3 * kFrameSamples);
  const auto high = sine(900.0, 3 * kFrameSamples);
  for (std::size_t n = 0; n < 3; ++n) {
    q.push(1, std::span(low).subspan(n * kFrameSamples, kFrameSamples));
    q.push(2, std::span(high).subspan(n * kFrameSamples, kFrameSamples));
  }
  EXPECT_EQ(q.size(), 3 * kFrameSamples);
  // Every 10 ms of what plays carries both tones.
  std::vector<float> out(3 * kFrameSamples);
  q.fill(out, 48000, 1);
  for (std::size_t at = 0; at + 480 <= out.size(); at += 480) {
    const auto window = std::span<const float>(out).subspan(at, 480);
    EXPECT_GT(tone_power(window, 600.0), 1e-3) << at;
    EXPECT_GT(tone_power(window, 900.0), 1e-3) << at;
  }
  EXPECT_EQ(q.size(), 0u);

  // A track that paused lays its next sound at the front again; a track that ended is forgotten.
  q.push(1, std::vector<std::int16_t>{30000, -30000, 5});
  q.forget(2);
  q.push(2, std::vector<std::int16_t>{30000, -30000});
  std::vector<float> sums(3);
  q.fill(sums, 48000, 1);
  EXPECT_EQ(sums[0], 1.0F);
  EXPECT_FLOAT_EQ(sums[1], -32768.0F / 32767.0F);
  EXPECT_FLOAT_EQ(sums[2], 5.0F / 32767.0F);
}

// The local track as the stack would take it: every packet written.
class RecordingTrack final : public LocalAudioTrack {
 public:
  bool write_sample(std::span<const std::uint8_t> payload, std::chrono::nanoseconds duration) override {
    std::lock_guard lock(mu_);
    packets_.emplace_back(payload.begin(), payload.end());
    durations_ok_ = durations_ok_ && duration == 20ms;
    return true;
  }
  std::size_t count() const {
    std::lock_guard lock(mu_);
    return packets_.size();
  }
  std::vector<std::vector<std::uint8_t>> packets() const {
    std::lock_guard lock(mu_);
    return packets_;
  }
  bool durations_ok() const {
    std::lock_guard lock(mu_);
    return durations_ok_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<std::uint8_t>> packets_;
  bool durations_ok_ = true;
};

// A remote track handing out scripted packets, then ending.
class ScriptedRemoteTrack final : public RemoteAudioTrack {
 public:
  explicit ScriptedRemoteTrack(std::vector<std::vector<std::uint8_t>> packets) : packets_(packets.begin(), packets.end()) {}
  Read read(std::vector<std::uint8_t>& packet) override {
    std::lock_guard lock(mu_);
    if (packets_.empty()) return Read::ended;
    packet = std::move(packets_.front());
    packets_.pop_front();
    return Read::packet;
  }

 private:
  std::mutex mu_;
  std::deque<std::vector<std::uint8_t>> packets_;
};

struct Running {
  std::shared_ptr<FakeAudioFacility> facility = FakeAudioFacility::one_of_each();
  std::shared_ptr<RecordingTrack> track = std::make_shared<RecordingTrack>();
  std::shared_ptr<std::atomic<bool>> mute = std::make_shared<std::atomic<bool>>(false);

  CallResult<std::unique_ptr<AudioPipeline>> start() {
    return AudioPipeline::start({.facility = facility, .track = track, .mute = mute, .input_device_id = {}, .output_device_id = {}});
  }
};

TEST(AudioPipelineTest, WholeFramesOnlyAreSentAsTwentyMillisecondOpusPackets) {
  for (const auto& [limit, frames] : std::vector<std::pair<std::size_t, std::size_t>>{{959, 0}, {1920, 2}}) {
    Running r;
    r.facility->set_input_limit(limit);
    auto pipeline = r.start();
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error().display();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(r.track->count(), frames) << limit;
    EXPECT_TRUE(r.track->durations_ok());
  }
}

TEST(AudioPipelineTest, MuteSendsNothingAndLeavesNoBacklog) {
  Running r;
  r.mute->store(true);
  auto pipeline = r.start();
  ASSERT_TRUE(pipeline.has_value());
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(r.track->count(), 0u);
  r.mute->store(false);
  std::this_thread::sleep_for(200ms);
  // About 10 frames in 200 ms; a backlog of the muted 400 ms would add 20 more.
  EXPECT_GE(r.track->count(), 6u);
  EXPECT_LE(r.track->count(), 13u);
}

TEST(AudioPipelineTest, StartFailuresAreThePlatformsErrorsAndLeaveNoStreamRunning) {
  for (const auto format : {SampleFormat::i32, SampleFormat::u16}) {
    Running r;
    r.facility->set_devices({input("mic", "Mic", {.channels = 1, .rate = 48000, .format = format}), output("spk", "Speaker")});
    auto pipeline = r.start();
    ASSERT_FALSE(pipeline.has_value());
    EXPECT_EQ(pipeline.error().display(),
              std::string("platform error: unsupported input sample format: ") + std::string(sample_format_name(format)));
  }
  Running r;
  r.facility->set_defaults("mic", std::nullopt);
  auto no_output = r.start();
  ASSERT_FALSE(no_output.has_value());
  EXPECT_EQ(no_output.error().display(), "platform error: no output audio device");
  EXPECT_EQ(r.facility->opened(), std::vector<std::string>{"in:mic"});
  EXPECT_EQ(r.facility->running_streams(), 0);
}

TEST(AudioPipelineTest, SixteenBitStereoAt44kIsHeardAsTheSameTone) {
  Running sender;
  const StreamConfig stereo44{.channels = 2, .rate = 44100, .format = SampleFormat::i16};
  sender.facility->set_devices({input("mic", "Mic", stereo44), output("spk", "Speaker")});
  sender.facility->set_defaults("mic", "spk");
  sender.facility->set_tone(500.0);
  auto pipeline = sender.start();
  ASSERT_TRUE(pipeline.has_value()) << pipeline.error().display();
  std::this_thread::sleep_for(500ms);
  pipeline->reset();
  const auto packets = sender.track->packets();
  ASSERT_GE(packets.size(), 15u);

  // Decoded again, the packets carry the 500 Hz tone.
  auto decoder = VoiceDecoder::create();
  std::vector<float> decoded;
  for (std::size_t i = 5; i < packets.size(); ++i) {
    auto pcm = decoder->decode(packets[i]);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->size(), kFrameSamples);
    for (const auto s : *pcm) decoded.push_back(static_cast<float>(s) / 32767.0F);
  }
  EXPECT_TRUE(hears(decoded, 500.0, 700.0));
}

TEST(AudioPipelineTest, BadPacketsCostOnlyThemselvesAndTheToneIsPlayed) {
  // 40 ms packets of a 600 Hz tone, with an empty, a garbage and a truncated packet among them.
  auto encoder = VoiceEncoder::create();
  std::vector<std::vector<std::uint8_t>> packets;
  std::vector<std::int16_t> frame(kFrameSamples);
  double phase = 0.0;
  for (int n = 0; n < 40; ++n) {
    for (auto& s : frame) {
      s = static_cast<std::int16_t>(12000.0 * std::sin(phase));
      phase += 2.0 * std::numbers::pi * 600.0 / 48000.0;
    }
    packets.push_back(*encoder->encode(frame));
  }
  auto decoder = VoiceDecoder::create();
  EXPECT_FALSE(decoder->decode({}).has_value());
  const std::vector<std::uint8_t> garbage(40, 0xff);
  EXPECT_FALSE(decoder->decode(garbage).has_value());
  packets.insert(packets.begin() + 10, std::vector<std::uint8_t>{});
  packets.insert(packets.begin() + 11, garbage);
  packets.insert(packets.begin() + 12, std::vector<std::uint8_t>(packets[0].begin(), packets[0].begin() + 1));

  Running r;
  r.facility->set_tone(0.0);
  auto pipeline = r.start();
  ASSERT_TRUE(pipeline.has_value());
  ASSERT_TRUE((*pipeline)->play(std::make_shared<ScriptedRemoteTrack>(packets)));
  std::this_thread::sleep_for(300ms);
  auto played = r.facility->played();
  EXPECT_TRUE(hears(played, 600.0, 440.0));
}

TEST(AudioPipelineTest, ReopeningMovesTheStreamsAndAFailedOneKeepsThemWhereTheyWere) {
  Running r;
  r.facility->set_devices({input("mic", "Mic"), output("spk", "Speaker"), input("usb", "USB mic"), output("usb-out", "USB out")});
  r.facility->set_defaults("mic", "spk");
  auto pipeline = r.start();
  ASSERT_TRUE(pipeline.has_value());
  ASSERT_TRUE((*pipeline)->reopen("input:1", "output:1").has_value());
  EXPECT_EQ(r.facility->opened(), (std::vector<std::string>{"in:mic", "out:spk", "in:usb", "out:usb-out"}));
  EXPECT_EQ(r.facility->running_streams(), 2);

  r.facility->set_devices({input("mic", "Mic")});
  EXPECT_EQ((*pipeline)->reopen(std::nullopt, std::nullopt).error().display(), "platform error: no output audio device");
  EXPECT_EQ(r.facility->running_streams(), 2);
  pipeline->reset();
  EXPECT_EQ(r.facility->running_streams(), 0);
}

}  // namespace
}  // namespace korvallin::call_engine::testing
