#include "commands/calls.hpp"

#include "commands/chat_frame.hpp"
#include "core/api/blank_text.hpp"

namespace korvallin::commands {
namespace {

using api::add_unless_blank;
using api::post;
using dispatch::arg::opt_bool;
using dispatch::arg::opt_str;
using dispatch::arg::str;
using dispatch::arg::str_list;
using dispatch::arg::value;
using dispatch::params;

void add_if_given(nlohmann::json& body, const char* key, std::optional<bool> flag) {
  if (flag) body[key] = *flag;
}

}  // namespace

nlohmann::json call_signal_body(const std::string& target_user_id, const std::string& call_id,
                                const std::string& type, const nlohmann::json& payload) {
  return {{"target_user_id", target_user_id}, {"call_id", call_id}, {"type", type}, {"payload", payload}};
}

nlohmann::json call_state_body(const CallStateArgs& args) {
  nlohmann::json body{{"call_id", args.call_id}};
  add_unless_blank(body, "peer_user_id", args.peer_user_id);
  add_if_given(body, "mic_muted", args.mic_muted);
  add_if_given(body, "screen_sharing", args.screen_sharing);
  add_if_given(body, "screen_share_audio", args.screen_share_audio);
  return body;
}

nlohmann::json call_client_log_body(const std::string& call_id, const std::string& reason,
                                    const std::optional<std::string>& client_platform,
                                    const std::vector<std::string>& lines) {
  return {{"call_id", call_id},
          {"reason", reason},
          {"client_platform", client_platform.value_or("unknown")},
          {"lines", lines}};
}

void register_calls(dispatch::Dispatcher& d, api::ApiClient& api) {
  d.task("send_call_signal", params(str("targetUserId"), str("callId"), str("signalType"), value("payload")),
         [&api](const std::string& target, const std::string& call_id, const std::string& type,
                const nlohmann::json& payload) {
           return relay(api, post("/calls/signal", call_signal_body(target, call_id, type, payload)));
         });
  d.task("update_call_state",
         params(str("callId"), opt_str("peerUserId"), opt_bool("micMuted"), opt_bool("screenSharing"),
                opt_bool("screenShareAudio")),
         [&api](const std::string& call_id, const std::optional<std::string>& peer, std::optional<bool> mic,
                std::optional<bool> sharing, std::optional<bool> sharing_audio) {
           const CallStateArgs args{call_id, peer, mic, sharing, sharing_audio};
           return relay(api, post("/calls/state", call_state_body(args)));
         });
  d.task("upload_call_client_log", params(str("callId"), str("reason"), opt_str("clientPlatform"), str_list("lines")),
         [&api](const std::string& call_id, const std::string& reason, const std::optional<std::string>& platform,
                const std::vector<std::string>& lines) {
           return relay(api, post("/calls/client-log", call_client_log_body(call_id, reason, platform, lines)));
         });
}

}  // namespace korvallin::commands
