// The media side of one party of a call, as the engine drives it: a peer connection with its
// audio, the local candidates it gathers, the trickle that sends them, the microphone mute flag.
// The stack behind it is an implementation of this interface; the engine only sees these calls.
// Thread rules: the engine calls a peer only with its lock held; the stack's own threads only push
// local candidates, read the mute flag and report a media failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/call_engine/engine/call_error.hpp"
#include "core/call_engine/media/candidate_queue.hpp"
#include "core/call_engine/media/video/screen_share_sender.hpp"

namespace korvallin::call_engine {

struct IceCandidate {
  std::string candidate;  // the line; empty marks the end of the remote candidates
  std::optional<std::string> sdp_mid;
  std::optional<std::uint16_t> sdp_mline_index;
};

// The running candidate trickle of a peer; aborting stops it at its next wait.
class TrickleTask {
 public:
  explicit TrickleTask(std::shared_ptr<CandidateQueue> queue) : queue_(std::move(queue)) {}
  void abort() {
    aborted_.store(true);
    queue_->close();
  }
  bool aborted() const { return aborted_.load(); }

 private:
  std::shared_ptr<CandidateQueue> queue_;
  std::atomic<bool> aborted_{false};
};

class MediaPeer {
 public:
  explicit MediaPeer(bool muted);
  // Aborts the trickle and drops the candidates nobody took.
  virtual ~MediaPeer();
  MediaPeer(const MediaPeer&) = delete;
  MediaPeer& operator=(const MediaPeer&) = delete;

  // Creates the offer, sets it as the local description and (unless renegotiating) waits up to
  // 10 s for ICE gathering; answers {"type": "offer", "sdp"}.
  virtual boost::asio::awaitable<CallResult<Json>> create_offer(bool renegotiation) = 0;
  // The same for an answer to the remote offer; always waits for gathering.
  virtual boost::asio::awaitable<CallResult<Json>> create_answer() = 0;
  // Sets an SDP text as the remote offer / answer; the stack's refusal is WebRtc.
  virtual boost::asio::awaitable<CallResult<void>> set_remote_offer(std::string sdp) = 0;
  virtual boost::asio::awaitable<CallResult<void>> set_remote_answer(std::string sdp) = 0;
  virtual bool has_remote_description() const = 0;
  virtual boost::asio::awaitable<CallResult<void>> add_ice_candidate(IceCandidate candidate) = 0;
  // Stops the audio and closes the connection, waiting for the close.
  virtual boost::asio::awaitable<CallResult<void>> close() = 0;
  // Moves the running call's microphone and speaker to the chosen devices (none: the default).
  // A peer without audio devices has nothing to move.
  virtual CallResult<void> reopen_audio(std::optional<std::string> input_device_id,
                                        std::optional<std::string> output_device_id) {
    (void)input_device_id;
    (void)output_device_id;
    return {};
  }

  // The local video's track: its transceiver made on first use and reused by every later share;
  // a stack without video refuses with WebRtc. Switching the share off only stops the sender:
  // the section stays negotiated as sending, because a receiver on webrtcbin refuses a section
  // whose direction comes back from inactive, which would leave the next share unanswered.
  virtual CallResult<std::shared_ptr<LocalVideoTrack>> add_screen_track() {
    return std::unexpected(CallEngineError::webrtc("this media stack sends no video"));
  }

  // Shared with the audio capture: while true no microphone block is sent.
  const std::shared_ptr<std::atomic<bool>>& mic_mute() const { return mic_mute_; }

  // The stack's candidate handler puts every gathered candidate here, as an
  // {"candidate", "sdpMid", "sdpMLineIndex", "usernameFragment"} record, without waiting.
  const std::shared_ptr<CandidateQueue>& candidate_queue() const { return candidates_; }

  // The receiving end, held until the trickle takes it; then the trickle's handle.
  std::optional<CandidateReader> local_candidates;
  std::shared_ptr<TrickleTask> trickle_task;
  // Filled together while the screen is shared; the handle's end stops and joins the sender.
  std::shared_ptr<LocalVideoTrack> video_track;
  std::optional<VideoCaptureHandle> video_capture;

 private:
  std::shared_ptr<std::atomic<bool>> mic_mute_;
  std::shared_ptr<CandidateQueue> candidates_;
};

struct MediaPeerOptions {
  std::optional<std::string> input_device_id;
  std::optional<std::string> output_device_id;
  bool muted = false;
  std::shared_ptr<api::ApiClient> api;  // for the ICE server list
  // Called once, from any thread, when the media never connects or its ICE or DTLS fails later.
  std::function<void(std::string reason)> on_media_failed;
};

class MediaPeerFactory {
 public:
  virtual ~MediaPeerFactory() = default;
  virtual boost::asio::awaitable<CallResult<std::unique_ptr<MediaPeer>>> create_media_peer(MediaPeerOptions options) = 0;
};

// A build without a media stack: every call fails to make its peer.
std::shared_ptr<MediaPeerFactory> no_media_stack();

// WebRtc "ice candidate is not an object" for a non-object; otherwise the line (a string, else
// ""), "sdpMid" (a string, else none) and "sdpMLineIndex" (a non-negative integer modulo 65536,
// else none) handed to the stack.
boost::asio::awaitable<CallResult<void>> add_remote_candidate(MediaPeer& peer, const Json& candidate);
// Reads the value as {"type", "sdp"} and sets the SDP as the remote offer, whatever the type says.
boost::asio::awaitable<CallResult<void>> apply_remote_description(MediaPeer& peer, const Json& description);

}  // namespace korvallin::call_engine
