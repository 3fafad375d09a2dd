// Call-service configuration and room tokens for the page's call engine, passed through from the
// server unchanged. Thread rules: the commands are tasks; the client guards its own tokens.
#pragma once

#include <optional>
#include <string>

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// {"call_id", "peer_user_id"}; a missing or blank peer is left out, a given one is sent untrimmed.
nlohmann::json livekit_token_body(const std::string& call_id, const std::optional<std::string>& peer_user_id);
// Also "group_chat_id" under the same rule, and "moderator": true only when it is true.
nlohmann::json jitsi_token_body(const std::string& call_id, const std::optional<std::string>& peer_user_id,
                                const std::optional<std::string>& group_chat_id, std::optional<bool> moderator);

// get_webrtc_config, get_livekit_config, get_jitsi_config, fetch_livekit_token, fetch_jitsi_token.
void register_call_config(dispatch::Dispatcher& d, api::ApiClient& api);

}  // namespace korvallin::commands
