// A media peer that follows a script instead of a WebRTC stack: canned SDP, a record of what was
// applied, local candidates gathered on demand, a failure at any chosen step, a media failure on
// demand. Thread rules: the record may be read and changed from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/call_engine/media/media_peer.hpp"

namespace korvallin::call_engine::testing {

inline constexpr const char* kOfferSdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n";
inline constexpr const char* kAnswerSdp = "v=0\r\no=- 3 4 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n";

// Steps a peer can be told to fail at.
inline constexpr const char* kCreateOffer = "create_offer";
inline constexpr const char* kCreateAnswer = "create_answer";
inline constexpr const char* kRemoteOffer = "set_remote_offer";
inline constexpr const char* kRemoteAnswer = "set_remote_answer";
inline constexpr const char* kAddCandidate = "add_ice_candidate";
inline constexpr const char* kAddVideo = "add_screen_track";

// What one peer did; shared by the peer, its factory and the test.
class PeerRecord {
 public:
  std::vector<std::string> remote_offers() const { return locked(remote_offers_); }
  std::vector<std::string> remote_answers() const { return locked(remote_answers_); }
  std::vector<std::string> remote_candidates() const { return locked(remote_candidates_); }
  bool closed() const { return closed_.load(); }
  bool released() const { return released_.load(); }
  bool mic_muted() const { return mic_mute_ && mic_mute_->load(); }
  // Frames the screen sender wrote; whether the video is offered now.
  int video_frames() const { return video_frames_->load(); }
  // A local candidate "candidate:{n} 1 udp 1 10.0.0.{n} 5000 typ host" as the stack would gather it.
  void gather(int n);
  void fail_media(const std::string& reason) { if (on_media_failed_) on_media_failed_(reason); }
  void fail_at(std::set<std::string> steps) {
    std::lock_guard lock(mu_);
    fail_at_ = std::move(steps);
  }

 private:
  friend class ScriptedPeer;
  friend class ScriptedPeers;
  template <class T>
  T locked(const T& value) const {
    std::lock_guard lock(mu_);
    return value;
  }

  mutable std::mutex mu_;
  std::set<std::string> fail_at_;                 // guarded by mu_
  std::vector<std::string> remote_offers_;        // guarded by mu_
  std::vector<std::string> remote_answers_;       // guarded by mu_
  std::vector<std::string> remote_candidates_;    // guarded by mu_; the lines
  std::atomic<bool> closed_{false};
  std::atomic<bool> released_{false};
  std::shared_ptr<std::atomic<int>> video_frames_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> mic_mute_;
  std::shared_ptr<CandidateQueue> candidates_;
  std::function<void(std::string)> on_media_failed_;
};

class ScriptedPeers final : public MediaPeerFactory {
 public:
  boost::asio::awaitable<CallResult<std::unique_ptr<MediaPeer>>> create_media_peer(MediaPeerOptions options) override;

  // The next peers fail to be made with `error`, or, when made, at each of `steps`.
  void fail_create(std::optional<CallEngineError> error);
  void fail_at(std::set<std::string> steps);
  std::vector<std::shared_ptr<PeerRecord>> made() const;
  std::shared_ptr<PeerRecord> last() const;

 private:
  mutable std::mutex mu_;
  std::optional<CallEngineError> fail_create_;        // guarded by mu_
  std::set<std::string> fail_at_;                     // guarded by mu_
  std::vector<std::shared_ptr<PeerRecord>> made_;     // guarded by mu_
};

}  // namespace korvallin::call_engine::testing
