#include "core/call_engine/trace/call_trace.hpp"

namespace korvallin::call_engine {
namespace {

constexpr std::size_t kSdpPreview = 96;
constexpr std::size_t kCandidatePreview = 140;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string_view string_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>()) : "";
}

Json member_or_null(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() ? *found : Json(nullptr);
}

// A candidate line's members, with the object's mid and line index between size and flags.
Json line_summary(std::string_view line, const Json* object) {
  Json out = Json::object();
  out["chars"] = line.size();
  out["preview"] = first_code_points(line, kCandidatePreview);
  if (object != nullptr) {
    out["sdpMid"] = member_or_null(*object, "sdpMid");
    out["sdpMLineIndex"] = member_or_null(*object, "sdpMLineIndex");
  }
  out["is_host"] = contains(line, "typ host");
  out["is_srflx"] = contains(line, "typ srflx");
  out["is_relay"] = contains(line, "typ relay");
  return out;
}

}  // namespace

std::int64_t unix_ms(std::chrono::system_clock::time_point at) {
  const auto since = at.time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero()) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::int64_t unix_ms_now() { return unix_ms(std::chrono::system_clock::now()); }

std::string first_code_points(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;  // past the lead byte, then past its continuation bytes
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

Json sdp_summary(const Json& description) {
  const std::string_view sdp = string_member(description, "sdp");
  Json out = Json::object();
  out["type"] = description.is_object() ? member_or_null(description, "type") : Json(nullptr);
  out["sdp_chars"] = sdp.size();
  out["has_audio"] = contains(sdp, "m=audio");
  out["has_video"] = contains(sdp, "m=video");
  out["sdp_preview"] = first_code_points(sdp, kSdpPreview);
  return out;
}

Json candidate_summary(const Json& candidate) {
  if (candidate.is_string()) return line_summary(candidate.get_ref<const std::string&>(), nullptr);
  if (!candidate.is_object()) return candidate;
  return line_summary(string_member(candidate, "candidate"), &candidate);
}

void emit_quietly(const EventSink& emit, std::string_view event, const Json& payload) {
  if (!emit) return;
  try {
    emit(event, payload);
  } catch (const std::exception&) {
    // A page that cannot be told is no reason to fail a call step.
  }
}

void emit_call_trace(const EventSink& emit, std::string_view stage, std::string_view message, Json detail) {
  Json entry = Json::object();
  entry["stage"] = stage;
  entry["message"] = message;
  entry["detail"] = std::move(detail);
  entry["ts_ms"] = unix_ms_now();
  emit_quietly(emit, "call_engine_log", entry);
}

void emit_call_trace_pairs(const EventSink& emit, std::string_view stage, std::string_view message,
                           std::initializer_list<std::pair<std::string_view, Json>> pairs) {
  Json detail = Json::object();
  for (const auto& [name, value] : pairs) detail[std::string(name)] = value;
  emit_call_trace(emit, stage, message, std::move(detail));
}

}  // namespace korvallin::call_engine
