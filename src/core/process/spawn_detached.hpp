// Starts a helper program (browser hand-off, message box) that outlives nothing of ours and is never waited for.
#pragma once

#include <string>
#include <vector>

#include "error.hpp"

namespace korvallin {

// Runs `argv` (argv[0] looked up in PATH) as a grandchild in its own session, so no zombie
// is left behind. No shell is involved. Fails when the program cannot be started.
Result<void> spawn_detached(const std::vector<std::string>& argv);

// The same for the program open at `program_fd` (run with fexecve, so what was checked through
// that descriptor is what runs); argv[0] is only the name the program sees. The program inherits
// that descriptor, so a lock on the file (held_files.hpp) lasts while it runs.
Result<void> spawn_detached(int program_fd, const std::vector<std::string>& argv);

}  // namespace korvallin
