// "404 Not Found": a status code and its standard reason phrase.
#pragma once

#include <cstdint>
#include <string>

namespace korvallin::updates {

// A code without a standard phrase gives "<unknown status code>" after the blank.
std::string status_text(std::uint16_t status);

}  // namespace korvallin::updates
