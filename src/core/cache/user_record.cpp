#include "core/cache/user_record.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/cache/json_text.hpp"

namespace korvallin::cache {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 13> kThemeMembers = {
    "color",     "brightness", "lightness", "backgroundImageUrl", "background_image_url",
    "buttonColors", "buttonOpacity", "nameColor", "name_color",     "nameFont",
    "name_font", "nameGradient", "name_gradient",
};

// A colour is "#" and six more bytes; the rest is not checked.
std::optional<std::string> avatar_color(const json& profile_extra) {
  auto color = string_field(profile_extra, "avatar_color");
  if (!color || color->size() != 7 || color->front() != '#') return std::nullopt;
  return color;
}

json normalized_profile_extra(const json& profile_extra) {
  json extra = json::object();
  if (auto color = avatar_color(profile_extra)) extra["avatar_color"] = *color;
  if (const json* theme = member(profile_extra, "profile_theme")) {
    json filtered = filter_profile_theme(*theme);
    if (!filtered.empty()) extra["profile_theme"] = std::move(filtered);
  }
  return extra;
}

}  // namespace

json filter_profile_theme(const json& theme) {
  json filtered = json::object();
  if (!theme.is_object()) return filtered;
  for (std::string_view name : kThemeMembers) {
    if (const json* value = member(theme, name)) filtered[std::string(name)] = *value;
  }
  return filtered;
}

json normalize_user_record(const json& record) {
  json user = json::object();
  user["id"] = string_field(record, "id").value_or("");
  user["avatar_url"] = string_field(record, "avatar_url").value_or("");
  if (const json* extra = member(record, "profile_extra")) {
    json normalized = normalized_profile_extra(*extra);
    if (!normalized.empty()) user["profile_extra"] = std::move(normalized);
  }
  return user;
}

json merge_user_record(const json& stored, const json& incoming) {
  if (!stored.is_object()) return stored;
  json result = stored;
  auto url = string_field(incoming, "avatar_url");
  if (url && !url->empty()) result["avatar_url"] = *url;

  json& extra = result["profile_extra"];
  if (!extra.is_object()) extra = json::object();
  const json* incoming_extra = member(incoming, "profile_extra");
  if (incoming_extra != nullptr) {
    if (auto color = avatar_color(*incoming_extra)) extra["avatar_color"] = *color;
  }
  if (!extra.contains("profile_theme")) extra["profile_theme"] = json::object();
  json& theme = extra["profile_theme"];  // a stored theme that is not an object is left alone
  const json* incoming_theme = incoming_extra ? member(*incoming_extra, "profile_theme") : nullptr;
  if (incoming_theme != nullptr && theme.is_object()) {
    const json filtered = filter_profile_theme(*incoming_theme);
    for (const auto& [name, value] : filtered.items()) theme[name] = value;
  }
  return result;
}

}  // namespace korvallin::cache
