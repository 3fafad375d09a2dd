// Relays of the page's call engine: signals to another user, the local call state, client log
// batches. Each is one authenticated POST answered with the server's reply; the host reads
// nothing of the call. Thread rules: the commands are tasks; the client guards its own tokens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

struct CallStateArgs {
  std::string call_id;
  std::optional<std::string> peer_user_id;
  std::optional<bool> mic_muted;
  std::optional<bool> screen_sharing;
  std::optional<bool> screen_share_audio;
};

// {"target_user_id", "call_id", "type", "payload"}; the payload is copied as given, null included.
nlohmann::json call_signal_body(const std::string& target_user_id, const std::string& call_id,
                                const std::string& type, const nlohmann::json& payload);
// "call_id" always; a blank peer is left out, a given one is sent untrimmed; flags only when given.
nlohmann::json call_state_body(const CallStateArgs& args);
// "client_platform" is "unknown" only when the argument is absent or null; the lines go as given.
nlohmann::json call_client_log_body(const std::string& call_id, const std::string& reason,
                                    const std::optional<std::string>& client_platform,
                                    const std::vector<std::string>& lines);

// send_call_signal, update_call_state, upload_call_client_log.
void register_calls(dispatch::Dispatcher& d, api::ApiClient& api);

}  // namespace korvallin::commands
