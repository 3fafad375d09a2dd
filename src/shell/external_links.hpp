// Links that leave the application: which may be opened, and handing them to the user's browser.
#pragma once

#include <string_view>

#include "error.hpp"

namespace korvallin::shell {

// http, https, mailto and tel links may leave the app; every other scheme is refused.
bool may_open_externally(std::string_view url);

// Opens an allowed link with xdg-open (an argument vector, no shell).
Result<void> open_externally(std::string_view url);

}  // namespace korvallin::shell
