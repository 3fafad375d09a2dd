#include "core/encoding/utf8.hpp"

#include <nlohmann/json.hpp>

namespace korvallin::encoding {

bool is_valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(text).dump();  // the JSON writer rejects malformed UTF-8
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace korvallin::encoding
