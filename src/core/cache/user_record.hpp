// The stored form of a user: appearance only (id, avatar URL, colour and profile theme). Pure functions, any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace korvallin::cache {

// {"id", "avatar_url", "profile_extra"?: {"avatar_color"?, "profile_theme"?}}; every other member is dropped.
nlohmann::json normalize_user_record(const nlohmann::json& record);

// Folds a normalised incoming record into the stored one; appearance keys accumulate, none is removed.
nlohmann::json merge_user_record(const nlohmann::json& stored, const nlohmann::json& incoming);

// Keeps the 13 theme members the clients draw with; a value that is not an object gives {}.
nlohmann::json filter_profile_theme(const nlohmann::json& theme);

}  // namespace korvallin::cache
