// Links that leave the application: which may be opened, and handing them to the user's browser.
#pragma once

#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::shell {

// http, https, mailto and tel links may leave the app; every other scheme is refused.
bool may_open_externally(std::string_view url);

// A mailto link without the parameters that name files to attach ("attach", "attachment", any
// name beginning so, however its letters are encoded): some mail programs attach whatever local
// file they name. Any other link is answered as it is.
std::string without_file_parameters(std::string_view url);

// Opens an allowed link with xdg-open (an argument vector, no shell); mail links lose their file
// parameters first.
Result<void> open_externally(std::string_view url);

}  // namespace korvallin::shell
