#include "scripted_peer.hpp"

#include <string>

namespace korvallin::call_engine::testing {
namespace {

namespace asio = boost::asio;

class CountingTrack final : public LocalVideoTrack {
 public:
  explicit CountingTrack(std::shared_ptr<std::atomic<int>> frames) : frames_(std::move(frames)) {}
  bool write_sample(std::span<const std::uint8_t>, std::chrono::nanoseconds) override {
    ++*frames_;
    return true;
  }

 private:
  std::shared_ptr<std::atomic<int>> frames_;
};

}  // namespace

class ScriptedPeer final : public MediaPeer {
 public:
  ScriptedPeer(std::shared_ptr<PeerRecord> record, bool muted) : MediaPeer(muted), record_(std::move(record)) {
    record_->mic_mute_ = mic_mute();
    record_->candidates_ = candidate_queue();
  }
  ~ScriptedPeer() override { record_->released_ = true; }

  asio::awaitable<CallResult<Json>> create_offer(bool) override {
    if (fails(kCreateOffer)) co_return std::unexpected(CallEngineError::webrtc("scripted create_offer failure"));
    co_return Json{{"type", "offer"}, {"sdp", kOfferSdp}};
  }
  asio::awaitable<CallResult<Json>> create_answer() override {
    if (fails(kCreateAnswer) || !has_remote_) co_return std::unexpected(CallEngineError::webrtc("no remote offer to answer"));
    co_return Json{{"type", "answer"}, {"sdp", kAnswerSdp}};
  }
  asio::awaitable<CallResult<void>> set_remote_offer(std::string sdp) override {
    co_return set_remote(kRemoteOffer, std::move(sdp), record_->remote_offers_);
  }
  asio::awaitable<CallResult<void>> set_remote_answer(std::string sdp) override {
    co_return set_remote(kRemoteAnswer, std::move(sdp), record_->remote_answers_);
  }
  bool has_remote_description() const override { return has_remote_; }
  asio::awaitable<CallResult<void>> add_ice_candidate(IceCandidate candidate) override {
    if (fails(kAddCandidate) || !has_remote_) co_return std::unexpected(CallEngineError::webrtc("remote description is not set"));
    std::lock_guard lock(record_->mu_);
    record_->remote_candidates_.push_back(candidate.candidate);
    co_return CallResult<void>{};
  }
  CallResult<std::shared_ptr<LocalVideoTrack>> add_screen_track() override {
    if (fails(kAddVideo)) return std::unexpected(CallEngineError::webrtc("scripted add_screen_track failure"));
    return std::make_shared<CountingTrack>(record_->video_frames_);
  }
  asio::awaitable<CallResult<void>> close() override {
    record_->closed_ = true;
    co_return CallResult<void>{};
  }

 private:
  bool fails(const char* step) const {
    std::lock_guard lock(record_->mu_);
    return record_->fail_at_.contains(step);
  }
  CallResult<void> set_remote(const char* step, std::string sdp, std::vector<std::string>& applied) {
    if (fails(step) || !sdp.starts_with("v=0")) return std::unexpected(CallEngineError::webrtc("cannot parse sdp"));
    std::lock_guard lock(record_->mu_);
    applied.push_back(std::move(sdp));
    has_remote_ = true;
    return {};
  }

  std::shared_ptr<PeerRecord> record_;
  bool has_remote_ = false;
};

void PeerRecord::gather(int n) {
  const auto text = std::to_string(n);
  candidates_->push(Json{{"candidate", "candidate:" + text + " 1 udp 1 10.0.0." + text + " 5000 typ host"},
                         {"sdpMid", "0"},
                         {"sdpMLineIndex", 0},
                         {"usernameFragment", nullptr}});
}

asio::awaitable<CallResult<std::unique_ptr<MediaPeer>>> ScriptedPeers::create_media_peer(MediaPeerOptions options) {
  auto record = std::make_shared<PeerRecord>();
  {
    std::lock_guard lock(mu_);
    if (fail_create_) co_return std::unexpected(*fail_create_);
    record->fail_at_ = fail_at_;
    made_.push_back(record);
  }
  record->on_media_failed_ = std::move(options.on_media_failed);
  co_return std::make_unique<ScriptedPeer>(record, options.muted);
}

void ScriptedPeers::fail_create(std::optional<CallEngineError> error) {
  std::lock_guard lock(mu_);
  fail_create_ = std::move(error);
}

void ScriptedPeers::fail_at(std::set<std::string> steps) {
  std::lock_guard lock(mu_);
  fail_at_ = std::move(steps);
}

std::vector<std::shared_ptr<PeerRecord>> ScriptedPeers::made() const {
  std::lock_guard lock(mu_);
  return made_;
}

std::shared_ptr<PeerRecord> ScriptedPeers::last() const {
  std::lock_guard lock(mu_);
  return made_.empty() ? nullptr : made_.back();
}

}  // namespace korvallin::call_engine::testing
