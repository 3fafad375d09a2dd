#include "commands/call_config.hpp"

#include "commands/chat_frame.hpp"

#include "core/api/blank_text.hpp"

namespace korvallin::commands {
namespace {

using api::add_unless_blank;
using api::get;
using api::post;
using dispatch::arg::opt_bool;
using dispatch::arg::opt_str;
using dispatch::arg::str;
using dispatch::params;

}  // namespace

nlohmann::json livekit_token_body(const std::string& call_id, const std::optional<std::string>& peer_user_id) {
  nlohmann::json body{{"call_id", call_id}};
  add_unless_blank(body, "peer_user_id", peer_user_id);
  return body;
}

nlohmann::json jitsi_token_body(const std::string& call_id, const std::optional<std::string>& peer_user_id,
                                const std::optional<std::string>& group_chat_id, std::optional<bool> moderator) {
  nlohmann::json body = livekit_token_body(call_id, peer_user_id);
  add_unless_blank(body, "group_chat_id", group_chat_id);
  if (moderator.value_or(false)) body["moderator"] = true;
  return body;
}

void register_call_config(dispatch::Dispatcher& d, api::ApiClient& api) {
  d.task("get_webrtc_config", params(), [&api] { return relay(api, get("/app/webrtc")); });
  // The conference services' settings are public: they work before sign-in.
  d.task("get_livekit_config", params(), [&api] { return relay_public(api, get("/app/livekit")); });
  d.task("get_jitsi_config", params(), [&api] { return relay_public(api, get("/app/jitsi")); });
  d.task("fetch_livekit_token", params(str("callId"), opt_str("peerUserId")),
         [&api](const std::string& call_id, const std::optional<std::string>& peer) {
           return relay(api, post("/calls/livekit/token", livekit_token_body(call_id, peer)));
         });
  d.task("fetch_jitsi_token", params(str("callId"), opt_str("peerUserId"), opt_str("groupChatId"), opt_bool("moderator")),
         [&api](const std::string& call_id, const std::optional<std::string>& peer,
                const std::optional<std::string>& group, std::optional<bool> moderator) {
           return relay(api, post("/calls/jitsi/token", jitsi_token_body(call_id, peer, group, moderator)));
         });
}

}  // namespace korvallin::commands
