#include "core/call_engine/webrtc/gst_media_peer.hpp"

#include <chrono>
#include <mutex>
#include <sstream>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "core/call_engine/media/audio/audio_pipeline.hpp"
#include "core/call_engine/webrtc/gst_handoff.hpp"
#include "core/call_engine/webrtc/ice_candidate_line.hpp"
#include "core/call_engine/webrtc/ice_config.hpp"

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

constexpr auto kGatheringLimit = std::chrono::seconds(10);
constexpr auto kGatheringPoll = std::chrono::milliseconds(20);
constexpr int kOpusPayloadType = 111;
constexpr int kVp8PayloadType = 96;
// The screen's frames waiting while the connection renegotiates; older ones are dropped.
constexpr guint64 kVideoBacklog = 500 * GST_MSECOND;
// Sound the local track holds while the connection is not up yet; older packets are dropped, so
// the call does not start with a backlog the far side would play late.
constexpr guint64 kLocalBacklog = 60 * GST_MSECOND;

std::unexpected<CallEngineError> webrtc_failed(std::string text) { return std::unexpected(CallEngineError::webrtc(std::move(text))); }

struct ObjectUnref {
  void operator()(gpointer o) const { gst_object_unref(o); }
};
using OwnedElement = std::unique_ptr<GstElement, ObjectUnref>;

void init_gstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstElement* make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

// The mids of a description's media sections, by m-line index.
std::vector<std::string> mids_of(const GstSDPMessage* sdp) {
  std::vector<std::string> out;
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
    const char* mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid");
    out.emplace_back(mid ? mid : "");
  }
  return out;
}

// The microphone's Opus packets, or the screen's VP8 frames, into appsrc.
class AppSrcTrack final : public LocalAudioTrack, public LocalVideoTrack {
 public:
  explicit AppSrcTrack(GstElement* appsrc) : appsrc_(GST_ELEMENT(gst_object_ref(appsrc))) {}
  bool write_sample(std::span<const std::uint8_t> payload, std::chrono::nanoseconds duration) override {
    GstBuffer* buffer = gst_buffer_new_memdup(payload.data(), payload.size());
    GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(duration.count());
    return gst_app_src_push_buffer(GST_APP_SRC(appsrc_.get()), buffer) == GST_FLOW_OK;
  }

 private:
  OwnedElement appsrc_;
};

// A remote Opus track's packets out of its appsink.
class AppSinkTrack final : public RemoteAudioTrack {
 public:
  explicit AppSinkTrack(GstElement* appsink) : appsink_(GST_ELEMENT(gst_object_ref(appsink))) {}
  Read read(std::vector<std::uint8_t>& packet) override {
    auto* sink = GST_APP_SINK(appsink_.get());
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
    if (!sample) return gst_app_sink_is_eos(sink) ? Read::ended : Read::nothing_yet;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    packet.resize(buffer ? gst_buffer_get_size(buffer) : 0);
    if (buffer) gst_buffer_extract(buffer, 0, packet.data(), packet.size());
    gst_sample_unref(sample);
    return Read::packet;
  }

 private:
  OwnedElement appsink_;
};

// What the stack's threads share with the peer: they push candidates, route remote pads and
// report failure; none of it takes the engine lock.
struct StackShared {
  std::shared_ptr<CandidateQueue> candidates;
  std::weak_ptr<AudioPipeline> audio;
  std::function<void(std::string)> on_media_failed;
  std::atomic<bool> failure_reported{false};
  std::atomic<bool> gathering_complete{false};
  std::mutex mu;
  std::vector<std::string> local_mids;  // guarded by mu

  void failed(std::string reason) {
    if (on_media_failed && !failure_reported.exchange(true)) on_media_failed(std::move(reason));
  }
};

// Signal user data that keeps the shared part alive for as long as the handler is connected.
gpointer hold(const std::shared_ptr<StackShared>& shared) { return new std::shared_ptr<StackShared>(shared); }
void release(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<StackShared>*>(data); }
StackShared& shared_of(gpointer data) { return **static_cast<std::shared_ptr<StackShared>*>(data); }

void on_ice_candidate(GstElement*, guint mline, gchar* line, gpointer data) {
  auto& shared = shared_of(data);
  Json mid = nullptr;
  {
    std::lock_guard lock(shared.mu);
    if (mline < shared.local_mids.size() && !shared.local_mids[mline].empty()) mid = shared.local_mids[mline];
  }
  shared.candidates->push(Json{{"candidate", line ? line : ""}, {"sdpMid", mid}, {"sdpMLineIndex", mline}, {"usernameFragment", nullptr}});
}

void on_gathering_state(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
  g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
  if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) shared_of(data).gathering_complete.store(true);
}

void on_ice_state(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "ice-connection-state", &state, nullptr);
  if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) shared_of(data).failed("ice connection failed");
}

void on_connection_state(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "connection-state", &state, nullptr);
  if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) shared_of(data).failed("peer connection failed");
}

bool is_opus_audio(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  bool opus = false;
  if (caps && gst_caps_get_size(caps) > 0) {
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* media = gst_structure_get_string(s, "media");
    const char* encoding = gst_structure_get_string(s, "encoding-name");
    opus = media && encoding && std::string_view(media) == "audio" && g_ascii_strcasecmp(encoding, "OPUS") == 0;
  }
  if (caps) gst_caps_unref(caps);
  return opus;
}

// A live appsrc of `media` whose oldest buffers beyond `backlog` are dropped, its payloader, and
// the RTP caps webrtcbin reads the payload type and codec from.
void set_up_send_chain(GstElement* src, GstElement* pay, GstElement* filter, const char* media, guint64 backlog,
                       const std::string& rtp_caps) {
  GstCaps* caps = gst_caps_from_string(media);
  g_object_set(src, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "caps", caps, "max-time", backlog, nullptr);
  gst_util_set_object_arg(G_OBJECT(src), "leaky-type", "downstream");
  gst_caps_unref(caps);
  GstCaps* rtp = gst_caps_from_string(rtp_caps.c_str());
  gint payload_type = 0;
  gst_structure_get_int(gst_caps_get_structure(rtp, 0), "payload", &payload_type);
  g_object_set(pay, "pt", static_cast<guint>(payload_type), nullptr);
  g_object_set(filter, "caps", rtp, nullptr);
  gst_caps_unref(rtp);
}

// Links a chain of new elements after `pad` inside the pipeline; false when any link fails.
bool attach(GstElement* pipeline, GstPad* pad, std::initializer_list<GstElement*> chain) {
  for (auto* e : chain) gst_bin_add(GST_BIN(pipeline), e);
  GstElement* previous = nullptr;
  for (auto* e : chain) {
    if (previous && !gst_element_link(previous, e)) return false;
    previous = e;
  }
  for (auto* e : chain) gst_element_sync_state_with_parent(e);
  GstPad* sink = gst_element_get_static_pad(*chain.begin(), "sink");
  const bool linked = gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
  gst_object_unref(sink);
  return linked;
}

// A remote stream: Opus audio goes to the call's audio pipeline, anything else is not read.
void on_pad_added(GstElement* webrtc, GstPad* pad, gpointer data) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  auto* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
  if (!pipeline) return;
  if (!is_opus_audio(pad)) {
    attach(pipeline, pad, {make("fakesink")});
    gst_object_unref(pipeline);
    return;
  }
  GstElement* depay = make("rtpopusdepay");
  GstElement* sink = make("appsink");
  g_object_set(sink, "sync", FALSE, "max-buffers", 100U, "drop", TRUE, "emit-signals", FALSE, nullptr);
  const bool linked = attach(pipeline, pad, {depay, sink});
  gst_object_unref(pipeline);
  if (!linked) return;
  if (auto audio = shared_of(data).audio.lock()) audio->play(std::make_shared<AppSinkTrack>(sink));
}

// Keeps the bus empty; errors go to standard error.
GstBusSyncReply on_bus_message(GstBus*, GstMessage* message, gpointer) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    fmt::print(stderr, "call media error: {}\n", error && error->message ? error->message : "unknown");
    if (error) g_error_free(error);
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

class GstMediaPeer final : public MediaPeer {
 public:
  explicit GstMediaPeer(bool muted) : MediaPeer(muted) {}
  ~GstMediaPeer() override { shut_down(); }

  CallResult<void> build(const PeerConfiguration& configuration, const MediaPeerOptions& options,
                         const std::shared_ptr<AudioFacility>& facility);

  asio::awaitable<CallResult<Json>> create_offer(bool renegotiation) override {
    co_return co_await describe_local("create-offer", "offer", !renegotiation);
  }
  asio::awaitable<CallResult<Json>> create_answer() override {
    co_return co_await describe_local("create-answer", "answer", true);
  }
  asio::awaitable<CallResult<void>> set_remote_offer(std::string sdp) override {
    co_return co_await set_remote(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
  }
  asio::awaitable<CallResult<void>> set_remote_answer(std::string sdp) override {
    co_return co_await set_remote(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
  }
  bool has_remote_description() const override { return has_remote_.load(); }
  asio::awaitable<CallResult<void>> add_ice_candidate(IceCandidate candidate) override;
  asio::awaitable<CallResult<void>> close() override {
    shut_down();
    co_return CallResult<void>{};
  }
  CallResult<void> reopen_audio(std::optional<std::string> input_id, std::optional<std::string> output_id) override {
    if (!audio_) return std::unexpected(CallEngineError::platform("audio pipeline stopped"));
    return audio_->reopen(std::move(input_id), std::move(output_id));
  }
  CallResult<std::shared_ptr<LocalVideoTrack>> add_screen_track() override;

 private:
  asio::awaitable<CallResult<Json>> describe_local(const char* signal, const char* field, bool wait_gathering);
  asio::awaitable<CallResult<void>> set_remote(GstWebRTCSDPType type, const std::string& sdp);
  asio::awaitable<void> wait_ice_gathering();
  void shut_down();

  std::shared_ptr<StackShared> shared_ = std::make_shared<StackShared>();
  OwnedElement pipeline_;
  GstElement* webrtc_ = nullptr;  // owned by the pipeline
  std::shared_ptr<AudioPipeline> audio_;
  std::atomic<bool> has_remote_{false};
  // The local video branch, made by the first share and kept, sending, for the next ones.
  GstElement* video_src_ = nullptr;  // owned by the pipeline
};

CallResult<std::shared_ptr<LocalVideoTrack>> GstMediaPeer::add_screen_track() {
  if (!webrtc_) return webrtc_failed("peer connection closed");
  if (!video_src_) {
    GstElement* src = make("appsrc");
    GstElement* pay = make("rtpvp8pay");
    GstElement* filter = make("capsfilter");
    if (!src || !pay || !filter) {
      for (auto* e : {src, pay, filter}) {
        if (e) gst_object_unref(gst_object_ref_sink(e));
      }
      return webrtc_failed("GStreamer rtpvp8pay is not installed");
    }
    set_up_send_chain(src, pay, filter, "video/x-vp8", kVideoBacklog,
                       fmt::format("application/x-rtp,media=video,encoding-name=VP8,payload=(int){},clock-rate=(int)90000", kVp8PayloadType));
    gst_util_set_object_arg(G_OBJECT(pay), "picture-id-mode", "15-bit");
    gst_bin_add_many(GST_BIN(pipeline_.get()), src, pay, filter, nullptr);
    GstPad* sink = gst_element_request_pad_simple(webrtc_, "sink_%u");
    GstPad* out = gst_element_get_static_pad(filter, "src");
    const bool linked = sink && gst_element_link_many(src, pay, filter, nullptr) && gst_pad_link(out, sink) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    if (linked) g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
      g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
      gst_object_unref(transceiver);
    }
    if (sink) gst_object_unref(sink);
    for (auto* e : {src, pay, filter}) gst_element_sync_state_with_parent(e);
    if (!linked || !transceiver) return webrtc_failed("the local video track could not be added");
    video_src_ = src;
  }
  return std::make_shared<AppSrcTrack>(video_src_);
}

CallResult<void> GstMediaPeer::build(const PeerConfiguration& configuration, const MediaPeerOptions& options,
                                     const std::shared_ptr<AudioFacility>& facility) {
  init_gstreamer();
  auto servers = stack_ice_servers(configuration);
  if (!servers) return std::unexpected(servers.error());
  pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  webrtc_ = make("webrtcbin");
  GstElement* src = make("appsrc");
  GstElement* pay = make("rtpopuspay");
  GstElement* filter = make("capsfilter");
  if (!pipeline_ || !webrtc_ || !src || !pay || !filter) {
    for (auto* e : {webrtc_, src, pay, filter}) {
      if (e) gst_object_unref(gst_object_ref_sink(e));
    }
    webrtc_ = nullptr;
    return webrtc_failed("GStreamer webrtcbin, appsrc or rtpopuspay is not installed");
  }
  gst_bus_set_sync_handler(GST_ELEMENT_BUS(pipeline_.get()), &on_bus_message, nullptr, nullptr);
  gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
  g_object_set(webrtc_, "latency", 40U, nullptr);
  if (servers->stun) g_object_set(webrtc_, "stun-server", servers->stun->c_str(), nullptr);
  for (const auto& turn : servers->turn) {
    gboolean added = FALSE;
    g_signal_emit_by_name(webrtc_, "add-turn-server", turn.c_str(), &added);
    if (!added) {
      gst_object_unref(gst_object_ref_sink(webrtc_));
      for (auto* e : {src, pay, filter}) gst_object_unref(gst_object_ref_sink(e));
      webrtc_ = nullptr;
      return webrtc_failed("TURN server refused by the stack");
    }
  }

  set_up_send_chain(src, pay, filter, "audio/x-opus,channel-mapping-family=(int)0,channels=(int)1,rate=(int)48000", kLocalBacklog,
                    fmt::format("application/x-rtp,media=audio,encoding-name=OPUS,payload=(int){},clock-rate=(int)48000", kOpusPayloadType));
  gst_bin_add_many(GST_BIN(pipeline_.get()), src, pay, filter, webrtc_, nullptr);
  if (!gst_element_link_many(src, pay, filter, webrtc_, nullptr)) return webrtc_failed("the local audio track could not be added");
  g_signal_connect_data(webrtc_, "pad-added", G_CALLBACK(&on_pad_added), hold(shared_), &release, GConnectFlags{});
  if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return webrtc_failed("the peer connection could not start");
  }

  auto audio = AudioPipeline::start({.facility = facility,
                                     .track = std::make_shared<AppSrcTrack>(src),
                                     .mute = mic_mute(),
                                     .input_device_id = options.input_device_id,
                                     .output_device_id = options.output_device_id});
  if (!audio) return std::unexpected(audio.error());
  audio_ = std::move(*audio);

  shared_->candidates = candidate_queue();
  shared_->audio = audio_;
  shared_->on_media_failed = options.on_media_failed;
  g_signal_connect_data(webrtc_, "on-ice-candidate", G_CALLBACK(&on_ice_candidate), hold(shared_), &release, GConnectFlags{});
  g_signal_connect_data(webrtc_, "notify::ice-gathering-state", G_CALLBACK(&on_gathering_state), hold(shared_), &release,
                        GConnectFlags{});
  g_signal_connect_data(webrtc_, "notify::ice-connection-state", G_CALLBACK(&on_ice_state), hold(shared_), &release,
                        GConnectFlags{});
  g_signal_connect_data(webrtc_, "notify::connection-state", G_CALLBACK(&on_connection_state), hold(shared_), &release,
                        GConnectFlags{});
  return {};
}

asio::awaitable<void> GstMediaPeer::wait_ice_gathering() {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto deadline = std::chrono::steady_clock::now() + kGatheringLimit;
  while (!shared_->gathering_complete.load() && std::chrono::steady_clock::now() < deadline) {
    timer.expires_after(kGatheringPoll);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<CallResult<Json>> GstMediaPeer::describe_local(const char* signal, const char* field, bool wait_gathering) {
  if (!webrtc_) co_return webrtc_failed("peer connection closed");
  GstElement* webrtc = webrtc_;
  auto made = co_await await_promise([webrtc, signal](GstPromise* p) { g_signal_emit_by_name(webrtc, signal, nullptr, p); });
  if (auto error = made.error()) co_return webrtc_failed(*error);
  GstWebRTCSessionDescription* description = nullptr;
  if (!made.reply || !gst_structure_get(made.reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr)) {
    co_return webrtc_failed(fmt::format("{} failed", signal));
  }
  {
    std::lock_guard lock(shared_->mu);
    shared_->local_mids = mids_of(description->sdp);
  }
  auto set = co_await await_promise([webrtc, description](GstPromise* p) {
    g_signal_emit_by_name(webrtc, "set-local-description", description, p);
  });
  gst_webrtc_session_description_free(description);
  if (auto error = set.error()) co_return webrtc_failed(*error);
  if (!set.replied) co_return webrtc_failed("set-local-description failed");
  if (wait_gathering) co_await wait_ice_gathering();
  GstWebRTCSessionDescription* local = nullptr;
  g_object_get(webrtc, "local-description", &local, nullptr);
  if (!local) co_return webrtc_failed(fmt::format("local description missing after {}", field));
  gchar* text = gst_sdp_message_as_text(local->sdp);
  Json out{{"type", gst_webrtc_sdp_type_to_string(local->type)}, {"sdp", text}};
  g_free(text);
  gst_webrtc_session_description_free(local);
  co_return out;
}

asio::awaitable<CallResult<void>> GstMediaPeer::set_remote(GstWebRTCSDPType type, const std::string& sdp) {
  if (!webrtc_) co_return webrtc_failed("peer connection closed");
  GstSDPMessage* message = nullptr;
  gst_sdp_message_new(&message);
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()), static_cast<guint>(sdp.size()), message) != GST_SDP_OK ||
      gst_sdp_message_medias_len(message) == 0 || !gst_sdp_message_get_origin(message) ||
      !gst_sdp_message_get_origin(message)->sess_id) {
    gst_sdp_message_free(message);
    co_return webrtc_failed("sdp does not parse");
  }
  GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(type, message);
  GstElement* webrtc = webrtc_;
  auto set = co_await await_promise([webrtc, description](GstPromise* p) {
    g_signal_emit_by_name(webrtc, "set-remote-description", description, p);
  });
  gst_webrtc_session_description_free(description);
  if (auto error = set.error()) co_return webrtc_failed(*error);
  if (!set.replied) co_return webrtc_failed("set-remote-description failed");
  has_remote_.store(true);
  co_return CallResult<void>{};
}

asio::awaitable<CallResult<void>> GstMediaPeer::add_ice_candidate(IceCandidate candidate) {
  if (!webrtc_) co_return webrtc_failed("peer connection closed");
  // webrtcbin would keep a candidate given too early; the engine expects it refused.
  if (!has_remote_.load()) co_return webrtc_failed("remote description is not set");
  // An empty line ends the remote candidates; libnice needs nothing for it.
  if (candidate.candidate.empty()) co_return CallResult<void>{};
  auto line = normalized_candidate_line(candidate.candidate);
  if (!line) co_return webrtc_failed(fmt::format("ice candidate does not parse: {}", candidate.candidate));
  guint mline = candidate.sdp_mline_index.value_or(0);
  if (!candidate.sdp_mline_index && candidate.sdp_mid) {
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc_, "remote-description", &remote, nullptr);
    if (remote) {
      const auto mids = mids_of(remote->sdp);
      for (std::size_t i = 0; i < mids.size(); ++i) {
        if (mids[i] == *candidate.sdp_mid) mline = static_cast<guint>(i);
      }
      gst_webrtc_session_description_free(remote);
    }
  }
  g_signal_emit_by_name(webrtc_, "add-ice-candidate", mline, line->c_str());
  co_return CallResult<void>{};
}

void GstMediaPeer::shut_down() {
  video_capture.reset();  // the sender writes into the pipeline
  if (audio_) {
    audio_->stop();
    audio_.reset();  // joins the audio thread: both streams are closed
  }
  if (pipeline_) {
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    pipeline_.reset();
    webrtc_ = nullptr;
  }
  candidate_queue()->close();
}

class GstMediaPeers final : public MediaPeerFactory {
 public:
  explicit GstMediaPeers(std::shared_ptr<AudioFacility> facility) : facility_(std::move(facility)) {}

  asio::awaitable<CallResult<std::unique_ptr<MediaPeer>>> create_media_peer(MediaPeerOptions options) override {
    if (!options.api) co_return std::unexpected(CallEngineError::signaling("not authenticated"));
    auto configuration = co_await load_peer_configuration(*options.api);
    if (!configuration) co_return std::unexpected(configuration.error());
    auto peer = std::make_unique<GstMediaPeer>(options.muted);
    if (auto built = peer->build(*configuration, options, facility_); !built) co_return std::unexpected(built.error());
    co_return std::unique_ptr<MediaPeer>(std::move(peer));
  }

 private:
  std::shared_ptr<AudioFacility> facility_;
};

}  // namespace

std::shared_ptr<MediaPeerFactory> gstreamer_media(std::shared_ptr<AudioFacility> facility) {
  return std::make_shared<GstMediaPeers>(std::move(facility));
}

}  // namespace korvallin::call_engine
