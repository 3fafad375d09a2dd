// The launcher starts the window's browser and claims the single instance before the host, with its hundred
// shared libraries, is loaded; it then becomes the host (exec, same process) and hands both over in an argument.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::shell {

inline constexpr std::string_view kLauncherProgram = "korvallin";
inline constexpr std::string_view kHostProgram = "korvallin-host";

// The browser child and the host's ends of its command and event pipes.
struct StartedBrowser {
  pid_t pid = -1;
  int command_fd = -1;
  int event_fd = -1;
};

struct StartHandoff {
  StartedBrowser browser;
  int instance_lock_fd = -1;
  int instance_listening_fd = -1;
};

// `name` in the folder of this process's own executable (argv[0] may be relative, a link, or anything the
// starter chose).
Result<std::filesystem::path> beside_this_program(std::string_view name);

// The argument that carries a handoff, and its reading (empty on anything malformed).
std::string encode_start_handoff(const StartHandoff& handoff);
std::optional<StartHandoff> decode_start_handoff(std::string_view arg);

// Becomes the host beside this executable, with the handoff first and then this process's own argv; the
// descriptors it names must stay open across exec. Returns only when that fails.
AppError exec_host(const StartHandoff& handoff, int argc, const char* const* argv);

// The host's side: reads the handoff from argv[1], checks that every descriptor is open and the browser is this
// process's own running child, and keeps the descriptors from the programs the host starts later.
Result<StartHandoff> take_start_handoff(int argc, const char* const* argv);

}  // namespace korvallin::shell
