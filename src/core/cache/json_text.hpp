// Compact JSON text of stored records and field access on server records; private to the cache module.
// Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace korvallin::cache {

// Compact text, members in ascending key order; a value that cannot be written is a Serialization error.
Result<std::string> compact_text(const nlohmann::json& value);
Result<nlohmann::json> parse_text(std::string_view text);
// Whether parse_text would take `text`, without building the value.
bool is_json_text(std::string_view text);

// The member `key` of an object, or null when the record is not an object or lacks it.
const nlohmann::json* member(const nlohmann::json& record, std::string_view key);
// A member that is a JSON string; any other type counts as absent.
std::optional<std::string> string_field(const nlohmann::json& record, std::string_view key);

}  // namespace korvallin::cache
