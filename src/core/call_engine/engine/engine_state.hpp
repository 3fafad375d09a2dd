// The engine's whole state: the one current call, the call closed last, and the remote
// candidates that arrived before their peer could take them. Reached only with the engine lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/api/client.hpp"
#include "core/call_engine/engine/call_session.hpp"

namespace korvallin::call_engine {

// Remote candidates kept per call and sender ("{call_id}:{sender}"): at most kPerKey each (later
// ones are refused) under at most kKeys keys (a new key pushes out the oldest), so a flood of
// signals for made-up calls keeps memory flat.
class QueuedCandidates {
 public:
  static constexpr std::size_t kPerKey = 64;
  static constexpr std::size_t kKeys = 16;

  // False when the key's list is full and the candidate was refused.
  bool queue(const std::string& call_id, const std::string& sender, Json candidate);
  // The key's candidates in arrival order, removed; empty when there are none.
  std::vector<Json> take(const std::string& call_id, const std::string& sender);
  // Removes every key of the call ("{call_id}:" at its start).
  void forget(const std::string& call_id);
  std::size_t keys() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::vector<Json>>> entries_;  // oldest key first
};

struct CallEngineState {
  std::optional<CallSession> session;
  std::optional<std::string> last_closed_call_id;
  std::int64_t last_closed_at_ms = 0;
  std::shared_ptr<api::ApiClient> api_client;
  QueuedCandidates queued_candidates;
  // The devices chosen last; every new call opens them (none: the default device).
  std::optional<std::string> chosen_input_device_id;
  std::optional<std::string> chosen_output_device_id;
};

}  // namespace korvallin::call_engine
