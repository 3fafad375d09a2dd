// Writing the wallet's records: an optional text is left out when absent.
#pragma once

#include <optional>
#include <string>

#include "error.hpp"

namespace korvallin::wallet {

inline void put_optional(Json& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

}  // namespace korvallin::wallet
