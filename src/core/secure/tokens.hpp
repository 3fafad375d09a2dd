// The session's token pair and its stored JSON form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin {

// An empty text means the token is absent; a session needs both.
struct Tokens {
  std::string access_token;
  std::string refresh_token;

  bool operator==(const Tokens&) const = default;
};

// {"access_token":"…","refresh_token":"…"}: compact, these members in this order.
// Fails with Serialization when a token is not valid UTF-8.
Result<std::string> tokens_to_json(const Tokens& tokens);

// One JSON object (surrounding whitespace allowed) whose "access_token" and "refresh_token"
// are strings; other members are skipped. nullopt for anything else: a missing or non-string
// token, a member given twice, text after the object.
std::optional<Tokens> tokens_from_json(std::string_view text);

}  // namespace korvallin
