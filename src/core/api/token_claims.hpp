// The current user's id read out of an access token's payload (signature and expiry unchecked).
// Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvallin::api {

// The payload (second "."-separated segment, strict unpadded base64url) as JSON: its string
// "uid", else its string "sub"; none for any fault or when the chosen text is blank.
std::optional<std::string> user_id_from_access_token(std::string_view token);

}  // namespace korvallin::api
