#include "core/call_engine/platform/pulse_audio_facility.hpp"

#include <mutex>

#include <pulse/pulseaudio.h>

namespace korvallin::call_engine {
namespace {

constexpr auto kAppName = "korvallin";
// How long any one answer of the sound server is waited for: the listing runs under the call
// engine's lock, so a server that hangs must not hold every call command with it.
constexpr pa_usec_t kAnswerDeadline = 2 * PA_USEC_PER_SEC;
constexpr auto kNoAnswer = "PulseAudio: the sound server did not answer within 2 s";

SampleFormat format_of(pa_sample_format_t f) {
  switch (f) {
    case PA_SAMPLE_S16LE: return SampleFormat::i16;
    case PA_SAMPLE_FLOAT32LE: return SampleFormat::f32;
    case PA_SAMPLE_S32LE: return SampleFormat::i32;
    case PA_SAMPLE_U8: return SampleFormat::u8;
    default: return SampleFormat::other;
  }
}

StreamConfig config_of(const pa_sample_spec& spec) {
  return {.channels = spec.channels, .rate = spec.rate, .format = format_of(spec.format)};
}

// One server connection with its own thread. Every libpulse call is made under lock().
class Connection {
 public:
  static AudioResult<std::shared_ptr<Connection>> open() {
    auto c = std::shared_ptr<Connection>(new Connection());
    if (!c->loop_) return std::unexpected("PulseAudio main loop could not be created");
    pa_threaded_mainloop_lock(c->loop_);
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), kAppName);
    pa_context_set_state_callback(c->context_, &Connection::on_state, c.get());
    const bool started = pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                         pa_threaded_mainloop_start(c->loop_) >= 0;
    const bool answered = started && c->wait_until([&c] {
      const auto state = pa_context_get_state(c->context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    const bool ready = answered && pa_context_get_state(c->context_) == PA_CONTEXT_READY;
    std::string error = ready ? "" : started && !answered ? kNoAnswer : c->last_error();
    pa_threaded_mainloop_unlock(c->loop_);
    if (!ready) return std::unexpected(error);
    return c;
  }
  ~Connection() {
    if (context_) {
      pa_threaded_mainloop_lock(loop_);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      pa_threaded_mainloop_unlock(loop_);
    }
    if (!loop_) return;
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
  bool alive() {
    std::lock_guard guard(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
  }
  void lock() { pa_threaded_mainloop_lock(loop_); }
  void unlock() { pa_threaded_mainloop_unlock(loop_); }
  void wait() { pa_threaded_mainloop_wait(loop_); }
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  pa_context* context() const { return context_; }
  // Waits (locked) until `done` holds; false once the server has not answered for 2 s.
  template <class Done>
  bool wait_until(Done done) {
    Deadline deadline(*this);
    while (!done()) {
      if (deadline.passed()) return false;
      wait();
    }
    return true;
  }
  // Waits (locked) for an operation to finish: the server's error when it could not start, and
  // the operation is cancelled when the server does not answer in time.
  AudioResult<void> finish(pa_operation* op) {
    if (!op) return std::unexpected(last_error());
    const bool answered = wait_until([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    if (!answered) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!answered) return std::unexpected(kNoAnswer);
    return {};
  }
  std::string last_error() const { return std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_)); }

 private:
  Connection() : loop_(pa_threaded_mainloop_new()) {}
  static void on_state(pa_context*, void* self) { static_cast<Connection*>(self)->signal(); }

  // A timer on the connection's loop that wakes the waiter when the answer is overdue; made and
  // freed under lock().
  class Deadline {
   public:
    explicit Deadline(Connection& c)
        : connection_(c), event_(pa_context_rttime_new(c.context_, pa_rtclock_now() + kAnswerDeadline, &Deadline::fire, this)) {}
    ~Deadline() {
      if (event_) pa_threaded_mainloop_get_api(connection_.loop_)->time_free(event_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    // A timer that could not be made counts as passed: no wait without an end.
    bool passed() const { return passed_ || !event_; }

   private:
    static void fire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
      auto* deadline = static_cast<Deadline*>(self);
      deadline->passed_ = true;
      deadline->connection_.signal();
    }
    Connection& connection_;
    pa_time_event* event_;
    bool passed_ = false;
  };

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
};

struct Listing {
  Connection* connection;
  std::vector<AudioDevice> devices;
  std::string default_source;
  std::string default_sink;
};

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto& listing = *static_cast<Listing*>(data);
  if (eol) {
    listing.connection->signal();
    return;
  }
  if (info->monitor_of_sink != PA_INVALID_INDEX) return;
  listing.devices.push_back({.key = std::string("source:") + info->name,
                             .name = info->description ? std::optional<std::string>(info->description) : std::nullopt,
                             .input_configs = std::vector{config_of(info->sample_spec)},
                             .output_configs = std::vector<StreamConfig>{}});
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto& listing = *static_cast<Listing*>(data);
  if (eol) {
    listing.connection->signal();
    return;
  }
  listing.devices.push_back({.key = std::string("sink:") + info->name,
                             .name = info->description ? std::optional<std::string>(info->description) : std::nullopt,
                             .input_configs = std::vector<StreamConfig>{},
                             .output_configs = std::vector{config_of(info->sample_spec)}});
}

void on_server(pa_context*, const pa_server_info* info, void* data) {
  auto& listing = *static_cast<Listing*>(data);
  if (info && info->default_source_name) listing.default_source = info->default_source_name;
  if (info && info->default_sink_name) listing.default_sink = info->default_sink_name;
  listing.connection->signal();
}

// A record or playback stream; its callbacks run on the connection's thread.
class PulseStream final : public AudioStream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, std::string device, StreamConfig config, bool input,
              CaptureCallback on_block, PlaybackCallback fill, StreamErrorCallback on_error)
      : connection_(std::move(connection)), device_(std::move(device)), config_(config), input_(input),
        on_block_(std::move(on_block)), fill_(std::move(fill)), on_error_(std::move(on_error)) {}
  ~PulseStream() override {
    if (!stream_) return;
    std::lock_guard guard(*connection_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  AudioResult<void> start() override {
    std::lock_guard guard(*connection_);
    pa_sample_spec spec{.format = config_.format == SampleFormat::i16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE,
                        .rate = config_.rate,
                        .channels = static_cast<std::uint8_t>(config_.channels)};
    stream_ = pa_stream_new(connection_->context(), input_ ? "call microphone" : "call speaker", &spec, nullptr);
    if (!stream_) return std::unexpected(connection_->last_error());
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    const std::uint32_t ten_ms = static_cast<std::uint32_t>(pa_usec_to_bytes(10000, &spec));
    pa_buffer_attr attr{.maxlength = static_cast<std::uint32_t>(-1), .tlength = 4 * ten_ms, .prebuf = static_cast<std::uint32_t>(-1),
                        .minreq = ten_ms, .fragsize = ten_ms};
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    int connected = 0;
    if (input_) {
      pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
      connected = pa_stream_connect_record(stream_, device_.c_str(), &attr, flags);
    } else {
      pa_stream_set_write_callback(stream_, &PulseStream::on_write, this);
      connected = pa_stream_connect_playback(stream_, device_.c_str(), &attr, flags, nullptr, nullptr);
    }
    if (connected < 0) return std::unexpected(connection_->last_error());
    const bool answered = connection_->wait_until([this] {
      const auto state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!answered) return std::unexpected(kNoAnswer);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return std::unexpected(connection_->last_error());
    started_ = true;
    return {};
  }

 private:
  static void on_state(pa_stream* s, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    if (self->started_ && pa_stream_get_state(s) == PA_STREAM_FAILED && self->on_error_) {
      self->on_error_(self->connection_->last_error());
    }
    self->connection_->signal();
  }
  static void on_read(pa_stream* s, std::size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    const void* bytes = nullptr;
    std::size_t size = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &bytes, &size) == 0 && size > 0) {
      if (bytes) {
        if (self->config_.format == SampleFormat::i16) {
          self->on_block_(std::span<const std::int16_t>(static_cast<const std::int16_t*>(bytes), size / 2));
        } else {
          self->on_block_(std::span<const float>(static_cast<const float*>(bytes), size / 4));
        }
      }
      pa_stream_drop(s);
    }
  }
  static void on_write(pa_stream* s, std::size_t nbytes, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    void* buffer = nullptr;
    if (pa_stream_begin_write(s, &buffer, &nbytes) < 0 || !buffer) return;
    const std::size_t frame = sizeof(float) * std::max<std::uint16_t>(self->config_.channels, 1);
    nbytes -= nbytes % frame;
    self->fill_(std::span<float>(static_cast<float*>(buffer), nbytes / sizeof(float)));
    pa_stream_write(s, buffer, nbytes, nullptr, 0, PA_SEEK_RELATIVE);
  }

  std::shared_ptr<Connection> connection_;
  std::string device_;
  StreamConfig config_;
  bool input_;
  CaptureCallback on_block_;
  PlaybackCallback fill_;
  StreamErrorCallback on_error_;
  pa_stream* stream_ = nullptr;
  bool started_ = false;
};

class PulseAudioFacility final : public AudioFacility {
 public:
  AudioResult<std::vector<AudioDevice>> devices() override {
    auto listing = list();
    if (!listing) return std::unexpected(listing.error());
    return std::move(listing->devices);
  }
  std::optional<AudioDevice> default_input() override { return default_of("source:", &Listing::default_source); }
  std::optional<AudioDevice> default_output() override { return default_of("sink:", &Listing::default_sink); }
  AudioResult<StreamConfig> default_input_config(const AudioDevice& device) override {
    if (!device.input_configs || device.input_configs->empty()) return std::unexpected("not an input device");
    return device.input_configs->front();
  }
  AudioResult<StreamConfig> default_output_config(const AudioDevice& device) override {
    if (!device.output_configs || device.output_configs->empty()) return std::unexpected("not an output device");
    return device.output_configs->front();
  }
  AudioResult<std::unique_ptr<AudioStream>> open_input(const AudioDevice& device, StreamConfig config, CaptureCallback on_block,
                                                       StreamErrorCallback on_error) override {
    auto c = connection();
    if (!c) return std::unexpected(c.error());
    return std::make_unique<PulseStream>(*c, device_name(device), config, true, std::move(on_block), nullptr, std::move(on_error));
  }
  AudioResult<std::unique_ptr<AudioStream>> open_output(const AudioDevice& device, StreamConfig config, PlaybackCallback fill,
                                                        StreamErrorCallback on_error) override {
    auto c = connection();
    if (!c) return std::unexpected(c.error());
    config.format = SampleFormat::f32;
    return std::make_unique<PulseStream>(*c, device_name(device), config, false, nullptr, std::move(fill), std::move(on_error));
  }

 private:
  static std::string device_name(const AudioDevice& device) { return device.key.substr(device.key.find(':') + 1); }

  // The shared connection, opened again when the server went away.
  AudioResult<std::shared_ptr<Connection>> connection() {
    std::lock_guard lock(mu_);
    if (connection_ && connection_->alive()) return connection_;
    auto opened = Connection::open();
    if (!opened) return std::unexpected(opened.error());
    connection_ = *opened;
    return connection_;
  }

  AudioResult<Listing> list() {
    auto c = connection();
    if (!c) return std::unexpected(c.error());
    Listing listing{.connection = c->get(), .devices = {}, .default_source = {}, .default_sink = {}};
    std::lock_guard guard(**c);
    auto* context = (*c)->context();
    auto done = (*c)->finish(pa_context_get_server_info(context, &on_server, &listing));
    if (done) done = (*c)->finish(pa_context_get_source_info_list(context, &on_source, &listing));
    if (done) done = (*c)->finish(pa_context_get_sink_info_list(context, &on_sink, &listing));
    if (!done) return std::unexpected(done.error());
    return listing;
  }

  std::optional<AudioDevice> default_of(std::string_view prefix, std::string Listing::*name) {
    auto listing = list();
    if (!listing || (*listing).*name == "") return std::nullopt;
    const std::string key = std::string(prefix) + (*listing).*name;
    for (auto& device : listing->devices) {
      if (device.key == key) return std::move(device);
    }
    return std::nullopt;
  }

  std::mutex mu_;
  std::shared_ptr<Connection> connection_;  // guarded by mu_
};

}  // namespace

std::shared_ptr<AudioFacility> pulse_audio_facility() { return std::make_shared<PulseAudioFacility>(); }

}  // namespace korvallin::call_engine
