// Splitting the line-oriented output of outside programs and the files they read.
#pragma once

#include <string_view>
#include <vector>

namespace korvallin::vpn {

// Without blanks, tabs, carriage returns or line feeds at either end.
std::string_view trim_whitespace(std::string_view text);
// Lines ended by a line feed; the last may lack it.
std::vector<std::string_view> lines_of(std::string_view text);
// The runs of non-blank characters (blanks: space, tab, \v, \f, \r).
std::vector<std::string_view> fields_of(std::string_view line);

}  // namespace korvallin::vpn
