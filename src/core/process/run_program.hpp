// Runs an outside program to its end: absolute path, argument list, no shell and no search path.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"

namespace korvallin {

enum class OutputMode {
  capture,  // standard output kept; standard error discarded
  discard,  // standard output and error sent to /dev/null
  status,   // only the exit status: output goes where ours goes
};

struct ProgramRun {
  std::filesystem::path program{};  // must be absolute
  std::vector<std::string> args{};  // argv[1] onwards
  OutputMode mode = OutputMode::capture;
  std::string input{};              // standard input; empty gives /dev/null
  std::chrono::milliseconds time_limit{30000};
  // "NAME=value" entries; nullopt inherits ours.
  std::optional<std::vector<std::string>> environment{};
};

struct ProgramExit {
  int code = 0;            // exit status, or 128 + the signal that ended it
  bool timed_out = false;  // killed (with its process group) at the time limit
  std::string output{};      // capture mode only
};

// Blocks the calling thread until the program ends or its time limit passes. Fails with Other
// "cannot start {program}: {reason}" when it cannot be started (missing, not executable,
// relative path).
Result<ProgramExit> run_program(const ProgramRun& run);

}  // namespace korvallin
