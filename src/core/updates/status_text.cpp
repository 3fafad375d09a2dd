#include "core/updates/status_text.hpp"

#include <fmt/format.h>

#include "core/api/api_error.hpp"

namespace korvallin::updates {

std::string status_text(std::uint16_t status) {
  const auto phrase = api::reason_phrase(status);
  return fmt::format("{} {}", status, phrase.empty() ? "<unknown status code>" : phrase);
}

}  // namespace korvallin::updates
