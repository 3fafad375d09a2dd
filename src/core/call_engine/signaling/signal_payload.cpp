#include "core/call_engine/signaling/signal_payload.hpp"

#include <array>
#include <fmt/format.h>

namespace korvallin::call_engine {
namespace {

enum class Want { text, flag, any };

struct Member {
  const char* name;
  Want want;
  bool required;
};

// The member order is also the position order of an array payload.
constexpr std::array<Member, 11> kMembers{{
    {"call_id", Want::text, true},
    {"from_user_id", Want::text, true},
    {"target_user_id", Want::text, false},
    {"call_kind", Want::text, false},
    {"sdp", Want::any, false},
    {"candidate", Want::any, false},
    {"renegotiate", Want::flag, false},
    {"client_platform", Want::text, false},
    {"supports_screen_share", Want::flag, false},
    {"media_source", Want::text, false},
    {"group_chat_id", Want::text, false},
}};

// How a JSON reader names the value it met.
std::string unexpected_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case Json::value_t::string: return fmt::format("string {}", v.dump());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected_text(v), expected);
}

// One member's value into the record; an optional null is absent.
std::expected<void, std::string> assign(SignalPayload& out, std::size_t index, const Json& v) {
  const Member& m = kMembers.at(index);
  if (v.is_null() && !m.required) return {};
  if (m.want == Want::text && !v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  if (m.want == Want::flag && !v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  switch (index) {
    case 0: out.call_id = v.get<std::string>(); break;
    case 1: out.from_user_id = v.get<std::string>(); break;
    case 2: out.target_user_id = v.get<std::string>(); break;
    case 3: out.call_kind = v.get<std::string>(); break;
    case 4: out.sdp = v; break;
    case 5: out.candidate = v; break;
    case 6: out.renegotiate = v.get<bool>(); break;
    case 7: out.client_platform = v.get<std::string>(); break;
    case 8: out.supports_screen_share = v.get<bool>(); break;
    case 9: out.media_source = v.get<std::string>(); break;
    default: out.group_chat_id = v.get<std::string>(); break;
  }
  return {};
}

std::expected<SignalPayload, std::string> read_object(const Json& value) {
  SignalPayload out;
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    const auto found = value.find(kMembers[i].name);
    if (found == value.end()) {
      if (kMembers[i].required) return std::unexpected(fmt::format("missing field `{}`", kMembers[i].name));
      continue;
    }
    if (auto set = assign(out, i, *found); !set) return std::unexpected(set.error());
  }
  return out;
}

std::expected<SignalPayload, std::string> read_array(const Json& value) {
  constexpr std::size_t kRequired = 2;
  if (value.size() < kRequired) {
    return std::unexpected(fmt::format("invalid length {}, expected struct SignalPayload with {} elements",
                                       value.size(), kMembers.size()));
  }
  if (value.size() > kMembers.size()) {
    return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
  }
  SignalPayload out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (auto set = assign(out, i, value[i]); !set) return std::unexpected(set.error());
  }
  return out;
}

}  // namespace

std::string_view kind_text(CallKind kind) { return kind == CallKind::video ? "video" : "voice"; }
std::string_view source_text(MediaSource source) { return source == MediaSource::screen ? "screen" : "camera"; }

CallKind SignalPayload::kind() const { return call_kind == "video" ? CallKind::video : CallKind::voice; }

std::optional<MediaSource> SignalPayload::source() const {
  if (!media_source) return std::nullopt;
  return *media_source == "screen" ? MediaSource::screen : MediaSource::camera;
}

std::expected<SignalPayload, std::string> read_signal_payload(const Json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  return std::unexpected(invalid_type(value, "struct SignalPayload"));
}

CallResult<SdpPayload> parse_sdp_payload(const Json& value) {
  if (!value.is_object()) return std::unexpected(CallEngineError::webrtc("sdp payload is not an object"));
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::unexpected(CallEngineError::webrtc("sdp.type missing"));
  const auto sdp = value.find("sdp");
  if (sdp == value.end() || !sdp->is_string()) return std::unexpected(CallEngineError::webrtc("sdp.sdp missing"));
  return SdpPayload{type->get<std::string>(), sdp->get<std::string>()};
}

void add_capability_fields(Json& out) {
  out["client_platform"] = "desktop";
  out["supports_screen_share"] = true;
}

Json capability_fields() {
  Json out = Json::object();
  add_capability_fields(out);
  return out;
}

Json sdp_signal_payload(const Json& description, CallKind kind, bool renegotiate, std::optional<MediaSource> source) {
  Json out = Json::object();
  out["sdp"] = description;
  out["call_kind"] = kind_text(kind);
  out["renegotiate"] = renegotiate;
  out["media_source"] = source ? Json(source_text(*source)) : Json(nullptr);
  add_capability_fields(out);
  return out;
}

Json ice_signal_payload(const Json& candidate) {
  Json record = Json::object();
  for (const char* key : {"candidate", "sdpMid", "sdpMLineIndex", "usernameFragment"}) {
    record[key] = candidate.is_object() ? candidate.value(key, Json(nullptr)) : Json(nullptr);
  }
  return Json{{"candidate", std::move(record)}};
}

bool is_stale_offer(std::string_view event_type, const SignalPayload& payload,
                    const std::optional<std::string>& last_closed_call_id, std::int64_t last_closed_at_ms,
                    std::int64_t now_ms) {
  return event_type == "call.offer" && last_closed_call_id && *last_closed_call_id == payload.call_id &&
         now_ms - last_closed_at_ms < kRecentlyClosedMs;
}

}  // namespace korvallin::call_engine
