// One call from the page: command name, payload, and its one-shot answer channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvallin::shell {

using Bytes = std::vector<std::uint8_t>;
// The page's argument object, or raw bytes when the call carried a binary body.
using Payload = std::variant<nlohmann::json, Bytes>;

// Receives the answer: ok = resolve with the JSON text, else reject with it.
// Must be safe to call from any thread.
using AnswerFn = std::function<void(bool ok, std::string json_text)>;

// Move-only; answered exactly once. An invocation dropped unanswered rejects
// itself, so the page's promise never hangs.
class Invocation {
 public:
  Invocation(std::string name, Payload payload, AnswerFn answer)
      : name_(std::move(name)), payload_(std::move(payload)), answer_(std::move(answer)) {}
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept = default;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation() {
    if (answer_) answer_(false, "\"command was dropped without an answer\"");
  }

  const std::string& name() const { return name_; }
  const Payload& payload() const { return payload_; }
  bool answered() const { return !answer_; }

  void resolve(std::string json_text) { finish(true, std::move(json_text)); }
  void reject(std::string json_text) { finish(false, std::move(json_text)); }

 private:
  void finish(bool ok, std::string text) {
    if (!answer_) return;
    auto answer = std::exchange(answer_, nullptr);
    answer(ok, std::move(text));
  }

  std::string name_;
  Payload payload_;
  AnswerFn answer_;
};

// Takes an invocation when the name is its own (moving it out) and returns true;
// returns false and leaves it untouched otherwise.
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace korvallin::shell
