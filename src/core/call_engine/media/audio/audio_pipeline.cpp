#include "core/call_engine/media/audio/audio_pipeline.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <pthread.h>

#include "core/call_engine/media/audio/audio_devices.hpp"
#include "core/call_engine/media/audio/opus_codec.hpp"
#include "core/call_engine/media/audio/sample_convert.hpp"

namespace korvallin::call_engine {
namespace {

constexpr std::size_t kControlCapacity = 8;
constexpr std::size_t kReadBuffer = 1500;
constexpr auto kCycle = std::chrono::milliseconds(10);
constexpr auto kFrameDuration = std::chrono::milliseconds(20);

struct Stop {};
struct Reopen {
  std::optional<std::string> input_device_id;
  std::optional<std::string> output_device_id;
  std::shared_ptr<std::promise<CallResult<void>>> done;
};
using Control = std::variant<std::shared_ptr<RemoteAudioTrack>, Stop, Reopen>;

// Microphone samples at 48 kHz mono, appended by the capture callback, taken a frame at a time.
struct CaptureBuffer {
  std::mutex mu;
  std::vector<std::int16_t> samples;  // guarded by mu

  CaptureBuffer() { samples.reserve(4 * kFrameSamples); }
  void append(std::span<const std::int16_t> more) {
    std::lock_guard lock(mu);
    samples.insert(samples.end(), more.begin(), more.end());
  }
  bool take_frame(std::vector<std::int16_t>& frame) {
    std::lock_guard lock(mu);
    if (samples.size() < kFrameSamples) return false;
    frame.assign(samples.begin(), samples.begin() + kFrameSamples);
    samples.erase(samples.begin(), samples.begin() + kFrameSamples);
    return true;
  }
};

struct Streams {
  std::unique_ptr<AudioStream> input;
  std::unique_ptr<AudioStream> output;
};

struct Receiver {
  std::uint32_t source;  // its place in the playback mix
  std::shared_ptr<RemoteAudioTrack> track;
  std::optional<VoiceDecoder> decoder;
};

}  // namespace

struct AudioPipeline::Shared {
  AudioPipelineOptions options;
  std::atomic<bool> stopped{false};
  std::mutex mu;
  std::condition_variable room;
  std::deque<Control> control;  // guarded by mu
  CaptureBuffer capture;
  PlaybackQueue playback;
  std::thread thread;

  // Waits for room; false once the thread has ended or was told to.
  bool send(Control message) {
    std::unique_lock lock(mu);
    room.wait(lock, [this] { return control.size() < kControlCapacity || stopped.load(); });
    if (stopped.load()) return false;
    control.push_back(std::move(message));
    return true;
  }
  std::deque<Control> take_control() {
    std::deque<Control> out;
    {
      std::lock_guard lock(mu);
      out.swap(control);
    }
    room.notify_all();
    return out;
  }

  CallResult<Streams> open_streams(const std::optional<std::string>& input_id, const std::optional<std::string>& output_id);
  void run(std::promise<CallResult<void>> ready);
};

namespace {

void report(std::string_view what, const std::string& text) { fmt::print(stderr, "{}: {}\n", what, text); }

}  // namespace

CallResult<Streams> AudioPipeline::Shared::open_streams(const std::optional<std::string>& input_id,
                                                        const std::optional<std::string>& output_id) {
  auto& facility = *options.facility;
  const auto platform = [](std::string text) { return std::unexpected(CallEngineError::platform(std::move(text))); };
  auto input_device = pick_input_device(facility, input_id);
  if (!input_device) return std::unexpected(input_device.error());
  auto in_config = facility.default_input_config(*input_device);
  if (!in_config) return platform(in_config.error());
  if (in_config->format != SampleFormat::i16 && in_config->format != SampleFormat::f32) {
    return platform(fmt::format("unsupported input sample format: {}", sample_format_name(in_config->format)));
  }
  Streams streams;
  auto on_block = [this, mute = options.mute, config = *in_config](CaptureBlock block) {
    if (mute && mute->load()) return;
    std::vector<std::int16_t> mono;
    if (const auto* ints = std::get_if<std::span<const std::int16_t>>(&block)) {
      std::vector<float> values(ints->size());
      for (std::size_t i = 0; i < ints->size(); ++i) values[i] = static_cast<float>((*ints)[i]) / 32767.0F;
      mono = to_mono_48k(values, config.rate, config.channels);
    } else {
      mono = to_mono_48k(std::get<std::span<const float>>(block), config.rate, config.channels);
    }
    capture.append(mono);
  };
  auto input = facility.open_input(*input_device, *in_config, std::move(on_block),
                                   [](const std::string& e) { report("audio capture error", e); });
  if (!input) return platform(input.error());
  if (auto started = (*input)->start(); !started) return platform(started.error());
  streams.input = std::move(*input);

  auto output_device = pick_output_device(facility, output_id);
  if (!output_device) return std::unexpected(output_device.error());
  auto out_config = facility.default_output_config(*output_device);
  if (!out_config) return platform(out_config.error());
  out_config->format = SampleFormat::f32;
  auto fill = [this, config = *out_config](std::span<float> out) { playback.fill(out, config.rate, config.channels); };
  auto output = facility.open_output(*output_device, *out_config, std::move(fill),
                                     [](const std::string& e) { report("audio playback error", e); });
  if (!output) return platform(output.error());
  if (auto started = (*output)->start(); !started) return platform(started.error());
  streams.output = std::move(*output);
  return streams;
}

void AudioPipeline::Shared::run(std::promise<CallResult<void>> ready) {
  pthread_setname_np(pthread_self(), kThreadName);
  auto streams = open_streams(options.input_device_id, options.output_device_id);
  if (!streams) {
    ready.set_value(std::unexpected(streams.error()));
    return;
  }
  auto encoder = VoiceEncoder::create();
  if (!encoder) {
    ready.set_value(std::unexpected(CallEngineError::platform("opus encoder unavailable")));
    return;
  }
  ready.set_value({});

  std::vector<Receiver> receivers;
  std::uint32_t next_source = 0;
  std::vector<std::int16_t> frame;
  std::vector<std::uint8_t> packet;
  packet.reserve(kReadBuffer);
  while (!stopped.load()) {
    for (auto& message : take_control()) {
      if (auto* track = std::get_if<std::shared_ptr<RemoteAudioTrack>>(&message)) {
        receivers.push_back({next_source++, std::move(*track), VoiceDecoder::create()});
      } else if (auto* reopen = std::get_if<Reopen>(&message)) {
        auto moved = open_streams(reopen->input_device_id, reopen->output_device_id);
        if (moved) *streams = std::move(*moved);
        reopen->done->set_value(moved ? CallResult<void>{} : std::unexpected(moved.error()));
      } else {
        stopped.store(true);
      }
    }
    if (stopped.load()) break;
    if (capture.take_frame(frame)) {
      // A frame the codec or the stack refuses is dropped; the next one goes on.
      if (auto encoded = encoder->encode(frame)) options.track->write_sample(*encoded, kFrameDuration);
    }
    std::erase_if(receivers, [&](Receiver& r) {
      while (true) {
        switch (r.track->read(packet)) {
          case RemoteAudioTrack::Read::ended: playback.forget(r.source); return true;
          case RemoteAudioTrack::Read::nothing_yet: return false;
          case RemoteAudioTrack::Read::packet: break;
        }
        if (!r.decoder || packet.size() > kReadBuffer) continue;
        if (auto pcm = r.decoder->decode(packet)) playback.push(r.source, *pcm);
      }
    });
    std::this_thread::sleep_for(kCycle);
  }
  for (auto& message : take_control()) {
    if (auto* reopen = std::get_if<Reopen>(&message)) {
      reopen->done->set_value(std::unexpected(CallEngineError::platform("audio pipeline stopped")));
    }
  }
  // Streams close input first, then output.
  streams->input.reset();
  streams->output.reset();
}

AudioPipeline::AudioPipeline(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

CallResult<std::unique_ptr<AudioPipeline>> AudioPipeline::start(AudioPipelineOptions options) {
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  std::promise<CallResult<void>> ready;
  auto reported = ready.get_future();
  const auto failed_to_start = std::unexpected(CallEngineError::platform("audio thread failed to start"));
  try {
    shared->thread = std::thread([s = shared.get(), r = std::move(ready)]() mutable { s->run(std::move(r)); });
  } catch (const std::system_error&) {
    return failed_to_start;
  }
  CallResult<void> outcome = failed_to_start;
  try {
    outcome = reported.get();
  } catch (const std::future_error&) {
  }
  if (!outcome) {
    shared->stopped.store(true);
    shared->thread.join();
    return std::unexpected(outcome.error());
  }
  return std::unique_ptr<AudioPipeline>(new AudioPipeline(std::move(shared)));
}

AudioPipeline::~AudioPipeline() {
  stop();
  if (shared_->thread.joinable()) shared_->thread.join();
}

bool AudioPipeline::play(std::shared_ptr<RemoteAudioTrack> track) { return shared_->send(std::move(track)); }

CallResult<void> AudioPipeline::reopen(std::optional<std::string> input_device_id,
                                       std::optional<std::string> output_device_id) {
  auto done = std::make_shared<std::promise<CallResult<void>>>();
  auto outcome = done->get_future();
  if (!shared_->send(Reopen{std::move(input_device_id), std::move(output_device_id), done})) {
    return std::unexpected(CallEngineError::platform("audio pipeline stopped"));
  }
  return outcome.get();
}

void AudioPipeline::stop() {
  {
    std::lock_guard lock(shared_->mu);
    if (!shared_->stopped.load()) shared_->control.push_back(Stop{});
  }
  shared_->room.notify_all();
}

std::size_t AudioPipeline::queued_playback() const { return shared_->playback.size(); }

}  // namespace korvallin::call_engine
