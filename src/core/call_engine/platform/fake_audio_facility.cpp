#include "core/call_engine/platform/fake_audio_facility.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace korvallin::call_engine {
namespace {

constexpr auto kBlock = std::chrono::milliseconds(10);
constexpr std::size_t kRecordSeconds = 10;

// A stream whose thread runs `tick` every 10 ms of its own clock until the stream is dropped.
class TickingStream final : public AudioStream {
 public:
  TickingStream(std::shared_ptr<FakeAudioFacility> facility, std::function<void()> tick, double speed)
      : facility_(std::move(facility)), tick_(std::move(tick)), speed_(speed) {}
  ~TickingStream() override {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    facility_->stream_ended();
  }
  AudioResult<void> start() override {
    if (thread_.joinable()) return {};
    thread_ = std::thread([this] {
      const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double, std::milli>(10.0 / speed_));
      auto next = std::chrono::steady_clock::now();
      while (!stop_.load()) {
        tick_();
        next += period;
        std::this_thread::sleep_until(next);
      }
    });
    return {};
  }

 private:
  std::shared_ptr<FakeAudioFacility> facility_;
  std::function<void()> tick_;
  double speed_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::shared_ptr<FakeAudioFacility> FakeAudioFacility::one_of_each() {
  auto facility = std::make_shared<FakeAudioFacility>();
  const StreamConfig mono{.channels = 1, .rate = 48000, .format = SampleFormat::f32};
  facility->set_devices({
      {.key = "mic", .name = "Microphone", .input_configs = std::vector{mono}, .output_configs = std::vector<StreamConfig>{}},
      {.key = "speaker", .name = "Speaker", .input_configs = std::vector<StreamConfig>{}, .output_configs = std::vector{mono}},
  });
  facility->set_defaults("mic", "speaker");
  return facility;
}

void FakeAudioFacility::set_devices(std::vector<AudioDevice> devices) {
  std::lock_guard lock(mu_);
  devices_ = std::move(devices);
}

void FakeAudioFacility::fail_listing(std::optional<std::string> text) {
  std::lock_guard lock(mu_);
  listing_error_ = std::move(text);
}

void FakeAudioFacility::set_defaults(std::optional<std::string> input_key, std::optional<std::string> output_key) {
  std::lock_guard lock(mu_);
  default_input_ = std::move(input_key);
  default_output_ = std::move(output_key);
}

void FakeAudioFacility::set_tone(double hz, double amplitude) {
  std::lock_guard lock(mu_);
  sound_ = {hz, amplitude};
}

void FakeAudioFacility::set_input_limit(std::optional<std::size_t> frames) {
  std::lock_guard lock(mu_);
  input_budget_ = frames;
}

std::size_t FakeAudioFacility::take_input_budget(std::size_t wanted) {
  std::lock_guard lock(mu_);
  if (!input_budget_) return wanted;
  const std::size_t granted = std::min(wanted, *input_budget_);
  *input_budget_ -= granted;
  return granted;
}

void FakeAudioFacility::set_output_speed(double factor) {
  std::lock_guard lock(mu_);
  output_speed_ = factor;
}

std::vector<float> FakeAudioFacility::played() const {
  std::lock_guard lock(mu_);
  return {played_.begin(), played_.end()};
}

std::size_t FakeAudioFacility::played_total() const {
  std::lock_guard lock(mu_);
  return played_total_;
}

std::vector<std::string> FakeAudioFacility::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}

int FakeAudioFacility::running_streams() const {
  std::lock_guard lock(mu_);
  return running_;
}

FakeAudioFacility::Sound FakeAudioFacility::sound() const {
  std::lock_guard lock(mu_);
  return sound_;
}

double FakeAudioFacility::output_speed() const {
  std::lock_guard lock(mu_);
  return output_speed_;
}

void FakeAudioFacility::record(std::span<const float> values) {
  std::lock_guard lock(mu_);
  played_.insert(played_.end(), values.begin(), values.end());
  played_total_ += values.size();
  const std::size_t cap = kRecordSeconds * 48000;
  if (played_.size() > cap) played_.erase(played_.begin(), played_.begin() + static_cast<std::ptrdiff_t>(played_.size() - cap));
}

void FakeAudioFacility::stream_ended() {
  std::lock_guard lock(mu_);
  --running_;
}

std::optional<AudioDevice> FakeAudioFacility::find(const std::optional<std::string>& key) const {
  if (!key) return std::nullopt;
  for (const auto& d : devices_) {
    if (d.key == *key) return d;
  }
  return std::nullopt;
}

AudioResult<std::vector<AudioDevice>> FakeAudioFacility::devices() {
  std::lock_guard lock(mu_);
  if (listing_error_) return std::unexpected(*listing_error_);
  return devices_;
}

std::optional<AudioDevice> FakeAudioFacility::default_input() {
  std::lock_guard lock(mu_);
  return find(default_input_);
}

std::optional<AudioDevice> FakeAudioFacility::default_output() {
  std::lock_guard lock(mu_);
  return find(default_output_);
}

AudioResult<StreamConfig> FakeAudioFacility::default_input_config(const AudioDevice& device) {
  if (!device.input_configs || device.input_configs->empty()) return std::unexpected("device has no input configuration");
  return device.input_configs->front();
}

AudioResult<StreamConfig> FakeAudioFacility::default_output_config(const AudioDevice& device) {
  if (!device.output_configs || device.output_configs->empty()) return std::unexpected("device has no output configuration");
  return device.output_configs->front();
}

AudioResult<std::unique_ptr<AudioStream>> FakeAudioFacility::open_input(const AudioDevice& device, StreamConfig config,
                                                                        CaptureCallback on_block, StreamErrorCallback) {
  {
    std::lock_guard lock(mu_);
    opened_.push_back("in:" + device.key);
    ++running_;
  }
  const std::size_t frames = config.rate / 100;
  const std::size_t channels = std::max<std::uint16_t>(config.channels, 1);
  auto tick = [self = shared_from_this(), config, frames, channels, on_block = std::move(on_block), phase = 0.0,
               floats = std::vector<float>(frames * channels), ints = std::vector<std::int16_t>(frames * channels)]() mutable {
    const auto sound = self->sound();
    const double step = 2.0 * std::numbers::pi * sound.hz / static_cast<double>(config.rate);
    for (std::size_t f = 0; f < frames; ++f) {
      const double v = sound.hz > 0 ? sound.amplitude * std::sin(phase) : 0.0;
      phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
      for (std::size_t c = 0; c < channels; ++c) {
        floats[f * channels + c] = static_cast<float>(v);
        ints[f * channels + c] = static_cast<std::int16_t>(v * 32767.0);
      }
    }
    const std::size_t granted = self->take_input_budget(frames) * channels;
    if (granted == 0) return;
    if (config.format == SampleFormat::i16) {
      on_block(std::span<const std::int16_t>(ints).first(granted));
    } else {
      on_block(std::span<const float>(floats).first(granted));
    }
  };
  return std::make_unique<TickingStream>(shared_from_this(), std::move(tick), 1.0);
}

AudioResult<std::unique_ptr<AudioStream>> FakeAudioFacility::open_output(const AudioDevice& device, StreamConfig config,
                                                                         PlaybackCallback fill, StreamErrorCallback) {
  {
    std::lock_guard lock(mu_);
    opened_.push_back("out:" + device.key);
    ++running_;
  }
  const std::size_t channels = std::max<std::uint16_t>(config.channels, 1);
  const std::size_t frames = config.rate / 100;
  auto tick = [self = shared_from_this(), channels, fill = std::move(fill), buffer = std::vector<float>(frames * channels),
               first = std::vector<float>(frames)]() mutable {
    fill(buffer);
    for (std::size_t f = 0; f < first.size(); ++f) first[f] = buffer[f * channels];
    self->record(first);
  };
  return std::make_unique<TickingStream>(shared_from_this(), std::move(tick), output_speed());
}

}  // namespace korvallin::call_engine
