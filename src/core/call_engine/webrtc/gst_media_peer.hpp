// The media peer on GStreamer's webrtcbin: Opus from the call's audio pipeline out through
// appsrc and rtpopuspay, each remote Opus track through rtpopusdepay to an appsink the pipeline
// reads, ICE through libnice with the service's STUN and TURN servers.
#pragma once

#include <memory>

#include "core/call_engine/media/media_peer.hpp"
#include "core/call_engine/platform/audio_facility.hpp"

namespace korvallin::call_engine {

// Makes each call's peer: the ICE servers from the service, then the pipeline and the audio.
std::shared_ptr<MediaPeerFactory> gstreamer_media(std::shared_ptr<AudioFacility> facility);

}  // namespace korvallin::call_engine
