// Links that leave the application: which may be opened, and handing them to the user's browser.
#pragma once

#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::shell {

// http, https, mailto and tel links may leave the app; every other scheme is refused.
bool may_open_externally(std::string_view url);

// A mailto link with only the fields a mail link may carry (to, cc, bcc, subject, body; names
// read percent-decoded, in any case), each value escaped again so that no ";" or "&" inside it
// starts another parameter: some mail programs attach whatever local file an "attach=" names.
// Any other link is answered as it is.
std::string with_mail_fields_only(std::string_view url);

// Opens an allowed link with xdg-open (an argument vector, no shell); mail links keep only their mail
// fields.
Result<void> open_externally(std::string_view url);

}  // namespace korvallin::shell
