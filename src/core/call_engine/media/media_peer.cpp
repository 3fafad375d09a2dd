#include "core/call_engine/media/media_peer.hpp"

#include "core/call_engine/signaling/signal_payload.hpp"

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

class NoMediaStack final : public MediaPeerFactory {
 public:
  asio::awaitable<CallResult<std::unique_ptr<MediaPeer>>> create_media_peer(MediaPeerOptions) override {
    co_return std::unexpected(CallEngineError::not_supported("native call media is not part of this build"));
  }
};

std::optional<std::uint16_t> line_index(const Json& v) {
  constexpr std::uint64_t kSpan = 65536;
  if (v.is_number_unsigned()) return static_cast<std::uint16_t>(v.get<std::uint64_t>() % kSpan);
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v.get<std::int64_t>()) % kSpan);
  }
  return std::nullopt;
}

}  // namespace

MediaPeer::MediaPeer(bool muted)
    : mic_mute_(std::make_shared<std::atomic<bool>>(muted)), candidates_(std::make_shared<CandidateQueue>()) {
  local_candidates.emplace(candidates_);
}

MediaPeer::~MediaPeer() {
  if (trickle_task) trickle_task->abort();
  candidates_->close();
}

std::shared_ptr<MediaPeerFactory> no_media_stack() { return std::make_shared<NoMediaStack>(); }

asio::awaitable<CallResult<void>> add_remote_candidate(MediaPeer& peer, const Json& candidate) {
  if (!candidate.is_object()) co_return std::unexpected(CallEngineError::webrtc("ice candidate is not an object"));
  IceCandidate init;
  if (const auto line = candidate.find("candidate"); line != candidate.end() && line->is_string()) {
    init.candidate = line->get<std::string>();
  }
  if (const auto mid = candidate.find("sdpMid"); mid != candidate.end() && mid->is_string()) {
    init.sdp_mid = mid->get<std::string>();
  }
  if (const auto index = candidate.find("sdpMLineIndex"); index != candidate.end()) init.sdp_mline_index = line_index(*index);
  co_return co_await peer.add_ice_candidate(std::move(init));
}

asio::awaitable<CallResult<void>> apply_remote_description(MediaPeer& peer, const Json& description) {
  auto parsed = parse_sdp_payload(description);
  if (!parsed) co_return std::unexpected(parsed.error());
  co_return co_await peer.set_remote_offer(std::move(parsed->sdp));
}

}  // namespace korvallin::call_engine
