#include "core/call_engine/engine/call_error.hpp"

namespace korvallin::call_engine {

std::string CallEngineError::display() const {
  switch (kind_) {
    case Kind::invalid_transition: return "invalid state transition: " + text_ + " -> " + to_;
    case Kind::already_in_call: return "already in call: " + text_;
    case Kind::no_active_call: return "no active call";
    case Kind::signaling: return "signaling error: " + text_;
    case Kind::webrtc: return "webrtc error: " + text_;
    case Kind::platform: return "platform error: " + text_;
    case Kind::not_supported: return "feature not supported: " + text_;
  }
  return text_;
}

}  // namespace korvallin::call_engine
