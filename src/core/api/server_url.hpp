// Which server the host talks to. Any thread.
#pragma once

#include <string>

namespace korvallin::api {

// KORVALLIN_SERVER_URL when it is set, valid UTF-8 and not empty (taken unchanged, blanks
// included); otherwise the build's default origin (CMake cache KORVALLIN_DEFAULT_SERVER_URL).
std::string server_url();

}  // namespace korvallin::api
