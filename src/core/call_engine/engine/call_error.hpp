// The error of every call engine operation, and how a command hands it to its caller.
#pragma once

#include <expected>
#include <string>

#include "error.hpp"

namespace korvallin::call_engine {

class CallEngineError {
 public:
  enum class Kind { invalid_transition, already_in_call, no_active_call, signaling, webrtc, platform, not_supported };

  static CallEngineError invalid_transition(std::string from, std::string to) {
    return {Kind::invalid_transition, std::move(from), std::move(to)};
  }
  static CallEngineError already_in_call(std::string call_id) { return {Kind::already_in_call, std::move(call_id)}; }
  static CallEngineError no_active_call() { return {Kind::no_active_call, {}}; }
  static CallEngineError signaling(std::string text) { return {Kind::signaling, std::move(text)}; }
  static CallEngineError webrtc(std::string text) { return {Kind::webrtc, std::move(text)}; }
  static CallEngineError platform(std::string text) { return {Kind::platform, std::move(text)}; }
  static CallEngineError not_supported(std::string text) { return {Kind::not_supported, std::move(text)}; }

  Kind kind() const { return kind_; }
  // "invalid state transition: active -> RemoteAnswer", "no active call", "webrtc error: ...".
  std::string display() const;

 private:
  CallEngineError(Kind kind, std::string text, std::string to = {})
      : kind_(kind), text_(std::move(text)), to_(std::move(to)) {}

  Kind kind_;
  std::string text_;
  std::string to_;  // the second state or event of an invalid transition
};

template <class T>
using CallResult = std::expected<T, CallEngineError>;

// A command's failure: kind "other" carrying the display text.
inline AppError command_error(const CallEngineError& e) { return AppError::other(e.display()); }

}  // namespace korvallin::call_engine
