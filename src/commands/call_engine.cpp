#include "commands/call_engine.hpp"

#include "core/call_engine/engine/call_steps.hpp"
#include "core/call_engine/engine/screen_share_toggle.hpp"
#include "core/call_engine/engine/signal_dispatch.hpp"
#include "core/call_engine/media/audio/audio_devices.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using namespace call_engine;
using dispatch::params;
using Engine = std::shared_ptr<CallEngine>;
using Answer = asio::awaitable<Result<Json>>;
namespace arg = dispatch::arg;

// The closing entry of a command: "ok" with `ok_detail`, or "FAIL" with the error.
Result<Json> finish(const CallEngine& engine, std::string_view stage, const CallResult<Json>& outcome, Json ok_detail) {
  if (outcome) {
    emit_call_trace(engine.emit(), stage, "ok", std::move(ok_detail));
    return *outcome;
  }
  emit_call_trace_pairs(engine.emit(), stage, "FAIL", {{"error", outcome.error().display()}});
  return std::unexpected(command_error(outcome.error()));
}

Json call_and_state(const CallResult<Json>& outcome) {
  if (!outcome) return nullptr;
  return Json{{"call_id", outcome->at("id")}, {"state", outcome->at("state")}};
}

Answer start_outgoing_command(Engine engine, std::string peer_id, std::string peer_username,
                              std::optional<std::string> peer_display_name) {
  constexpr std::string_view kStage = "cmd.start_outgoing";
  emit_call_trace_pairs(engine->emit(), kStage, "invoke received",
                        {{"peer_id", peer_id},
                         {"peer_username", peer_username},
                         {"peer_display_name", peer_display_name ? Json(*peer_display_name) : Json(nullptr)},
                         {"platform", "desktop"}});
  auto guard = co_await engine->lock();
  const CallPeer peer{std::move(peer_id), std::move(peer_username), std::move(peer_display_name)};
  auto outcome = co_await start_outgoing(*engine, peer);
  co_return finish(*engine, kStage, outcome, call_and_state(outcome));
}

Answer accept_command(Engine engine) {
  constexpr std::string_view kStage = "cmd.accept";
  emit_call_trace(engine->emit(), kStage, "invoke received");
  auto guard = co_await engine->lock();
  auto outcome = co_await accept_incoming(*engine);
  co_return finish(*engine, kStage, outcome, call_and_state(outcome));
}

Json member_text(const nlohmann::json& payload, const char* key) {
  const auto found = payload.is_object() ? payload.find(key) : payload.end();
  return payload.is_object() && found != payload.end() && found->is_string() ? Json(*found) : Json("");
}

bool has_member(const nlohmann::json& payload, const char* key) { return payload.is_object() && payload.contains(key); }

Answer handle_signal_command(Engine engine, std::string event_type, nlohmann::json raw,
                             std::optional<std::string> peer_username, std::optional<std::string> peer_display_name) {
  constexpr std::string_view kStage = "cmd.handle_signal";
  emit_call_trace_pairs(engine->emit(), kStage, "invoke received",
                        {{"event_type", event_type},
                         {"call_id", member_text(raw, "call_id")},
                         {"from_user_id", member_text(raw, "from_user_id")},
                         {"peer_username", peer_username ? Json(*peer_username) : Json(nullptr)},
                         {"has_sdp", has_member(raw, "sdp")},
                         {"has_candidate", has_member(raw, "candidate")},
                         {"renegotiate", has_member(raw, "renegotiate") ? Json(raw.at("renegotiate")) : Json(false)}});
  auto payload = read_signal_payload(Json(std::move(raw)));
  if (!payload) {
    emit_call_trace_pairs(engine->emit(), kStage, "FAIL deserialize SignalPayload", {{"error", payload.error()}});
    co_return std::unexpected(AppError::serialization(payload.error()));
  }
  std::optional<CallPeer> caller;
  if (peer_username) caller = CallPeer{payload->from_user_id, std::move(*peer_username), std::move(peer_display_name)};
  auto guard = co_await engine->lock();
  auto outcome = co_await dispatch_signal(*engine, event_type, *payload, caller);
  if (!outcome) {
    emit_call_trace_pairs(engine->emit(), kStage, "FAIL", {{"event_type", event_type}, {"error", outcome.error().display()}});
    co_return std::unexpected(command_error(outcome.error()));
  }
  emit_call_trace_pairs(engine->emit(), kStage, "ok", {{"event_type", event_type}});
  co_return Json(nullptr);
}

Answer reject_command(Engine engine) {
  constexpr std::string_view kStage = "cmd.reject";
  emit_call_trace(engine->emit(), kStage, "invoke received");
  auto guard = co_await engine->lock();
  auto rejected = co_await reject_call(*engine);
  const CallResult<Json> outcome = rejected ? CallResult<Json>(nullptr) : std::unexpected(rejected.error());
  co_return finish(*engine, kStage, outcome, nullptr);
}

Answer hangup_command(Engine engine) {
  constexpr std::string_view kStage = "cmd.hangup";
  emit_call_trace(engine->emit(), kStage, "invoke received");
  auto guard = co_await engine->lock();
  co_await hang_up(*engine);
  emit_call_trace(engine->emit(), kStage, "ok");
  co_return Json(nullptr);
}

Answer get_session_command(Engine engine) {
  auto guard = co_await engine->lock();
  const auto& session = engine->state().session;
  co_return session ? session_snapshot(*session) : Json(nullptr);
}

Answer get_media_state_command(Engine engine) {
  auto guard = co_await engine->lock();
  const auto& session = engine->state().session;
  if (!session) co_return std::unexpected(command_error(CallEngineError::no_active_call()));
  co_return media_state_view(*session);
}

Answer toggle_camera_command(Engine engine) {
  constexpr std::string_view kStage = "cmd.toggle_camera";
  emit_call_trace(engine->emit(), kStage, "invoke received");
  auto guard = co_await engine->lock();
  const auto error = engine->state().session ? CallEngineError::not_supported(std::string(kCameraRefusal))
                                             : CallEngineError::no_active_call();
  emit_call_trace_pairs(engine->emit(), kStage, "FAIL", {{"error", error.display()}});
  co_return std::unexpected(command_error(error));
}

Answer toggle_screen_share_command(Engine engine) {
  constexpr std::string_view kStage = "cmd.toggle_screen_share";
  emit_call_trace(engine->emit(), kStage, "invoke received");
  CallResult<Json> outcome;
  {
    auto guard = co_await engine->lock();
    outcome = co_await toggle_screen_share(*engine);
  }
  co_return finish(*engine, kStage, outcome, outcome ? *outcome : Json(nullptr));
}

// The two flag commands: "invoke" with the value, then the change and the snapshot.
Answer set_flag_command(Engine engine, std::string_view stage, std::string_view name, bool value,
                        CallResult<Json> (*apply)(CallEngine&, bool)) {
  emit_call_trace_pairs(engine->emit(), stage, "invoke", {{name, value}});
  auto guard = co_await engine->lock();
  auto outcome = apply(*engine, value);
  if (!outcome) co_return std::unexpected(command_error(outcome.error()));
  co_return std::move(*outcome);
}

Answer list_audio_devices_command(Engine engine) {
  auto guard = co_await engine->lock();
  AudioFacility* facility = engine->audio();
  auto listed = facility ? list_audio_devices(*facility)
                         : CallResult<Json>(std::unexpected(CallEngineError::platform("no audio facility in this build")));
  if (!listed) co_return std::unexpected(command_error(listed.error()));
  co_return std::move(*listed);
}

Answer set_audio_devices_command(Engine engine, std::optional<std::string> input, std::optional<std::string> output) {
  emit_call_trace_pairs(engine->emit(), "cmd.set_audio_devices", "invoke",
                        {{"input_device_id", input ? Json(*input) : Json(nullptr)},
                         {"output_device_id", output ? Json(*output) : Json(nullptr)}});
  auto guard = co_await engine->lock();
  auto outcome = set_audio_devices(*engine, std::move(input), std::move(output));
  if (!outcome) co_return std::unexpected(command_error(outcome.error()));
  co_return Json(nullptr);
}

}  // namespace

void register_call_engine(dispatch::Dispatcher& d, Engine engine) {
  d.task("call_engine_start_outgoing", params(arg::str("peerId"), arg::str("peerUsername"), arg::opt_str("peerDisplayName")),
         [engine](std::string id, std::string username, std::optional<std::string> display_name) {
           return start_outgoing_command(engine, std::move(id), std::move(username), std::move(display_name));
         });
  d.task("call_engine_accept", params(), [engine] { return accept_command(engine); });
  d.task("call_engine_get_session", params(), [engine] { return get_session_command(engine); });
  d.task("call_engine_handle_signal",
         params(arg::str("eventType"), arg::value("payload"), arg::opt_str("peerUsername"), arg::opt_str("peerDisplayName")),
         [engine](std::string event_type, nlohmann::json payload, std::optional<std::string> username,
                  std::optional<std::string> display_name) {
           return handle_signal_command(engine, std::move(event_type), std::move(payload), std::move(username),
                                        std::move(display_name));
         });
  d.task("call_engine_reject", params(), [engine] { return reject_command(engine); });
  d.task("call_engine_hangup", params(), [engine] { return hangup_command(engine); });
  d.task("call_engine_get_media_state", params(), [engine] { return get_media_state_command(engine); });
  d.task("call_engine_toggle_camera", params(), [engine] { return toggle_camera_command(engine); });
  d.task("call_engine_toggle_screen_share", params(), [engine] { return toggle_screen_share_command(engine); });
  d.task("call_engine_set_muted", params(arg::boolean("muted")), [engine](bool muted) {
    return set_flag_command(engine, "cmd.set_muted", "muted", muted, &set_muted);
  });
  d.task("call_engine_set_speaker", params(arg::boolean("speaker")), [engine](bool speaker) {
    return set_flag_command(engine, "cmd.set_speaker", "speaker", speaker, &set_speaker);
  });
  d.task("call_engine_list_audio_devices", params(), [engine] { return list_audio_devices_command(engine); });
  d.task("call_engine_set_audio_devices", params(arg::opt_str("inputDeviceId"), arg::opt_str("outputDeviceId")),
         [engine](std::optional<std::string> input, std::optional<std::string> output) {
           return set_audio_devices_command(engine, std::move(input), std::move(output));
         });
}

}  // namespace korvallin::commands
