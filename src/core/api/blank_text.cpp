#include "core/api/blank_text.hpp"

#include "core/encoding/white_space.hpp"

namespace korvallin::api {

bool is_blank(std::string_view utf8) { return encoding::is_blank(utf8); }

void add_unless_blank(nlohmann::json& body, const char* key, const std::optional<std::string>& value) {
  if (value && !is_blank(*value)) body[key] = *value;
}

}  // namespace korvallin::api
