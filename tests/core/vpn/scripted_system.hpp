// A computer for the tunnel operations: scripted program answers, recorded runs and a
// virtual clock that only sleeps and program run times move.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/vpn/tunnel_control.hpp"

namespace korvallin::vpn::testing {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

inline const std::string kRoot = vpn_root_program().string();
inline const std::string kPkexecRoot = "/usr/bin/pkexec " + kRoot;

struct Answer {
  int code = 0;
  std::string output{};
  milliseconds takes{0};
  bool cannot_start = false;
  // The tunnel interface afterwards: absent, down or up; unset leaves it as it was.
  std::optional<std::optional<bool>> interface_after{};
};

struct Call {
  long long at_ms{};  // virtual time when it started
  std::string argv{};  // program and arguments joined by blanks
  std::string input{};
  milliseconds limit{};
};

class ScriptedSystem final : public VpnSystem {
 public:
  // Every program of WireGuard's tools, pkexec and ping is installed under /usr/bin.
  ScriptedSystem() {
    for (const char* name : {"wg", "wg-quick", "pkexec", "ping"}) files.insert(std::string("/usr/bin/") + name);
  }

  Result<ProgramExit> run(const ProgramRun& run) override {
    std::string argv = run.program.string();
    for (const auto& arg : run.args) argv += " " + arg;
    calls.push_back({now.count(), argv, run.input, run.time_limit});
    if (before_run) before_run(argv);
    const Answer answer = answers.contains(argv) ? answers.at(argv) : Answer{};
    if (answer.cannot_start) return std::unexpected(AppError::other("cannot start " + run.program.string() + ": No such file or directory"));
    if (answer.takes >= run.time_limit) {
      now += run.time_limit;
      return ProgramExit{.code = 128 + 9, .timed_out = true};
    }
    now += answer.takes;
    if (answer.interface_after) interface = *answer.interface_after;
    return ProgramExit{.code = answer.code, .output = run.mode == OutputMode::capture ? answer.output : ""};
  }
  bool is_regular_file(const std::filesystem::path& path) override { return files.contains(path.string()); }
  std::optional<bool> interface_up(std::string_view name) override {
    return name == "TARNIVElkos" ? interface : std::nullopt;
  }
  std::optional<std::string> read_text(const std::filesystem::path& path) override {
    if (!texts.contains(path.string())) return std::nullopt;
    return texts.at(path.string());
  }
  void sleep_for(milliseconds wait) override { now += wait; }

  std::vector<std::string> argvs() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.argv);
    return out;
  }

  std::map<std::string, Answer> answers{};
  std::set<std::string> files{};
  std::map<std::string, std::string> texts{};
  std::optional<bool> interface{};  // the tunnel interface: absent, down or up
  milliseconds now{0};
  std::vector<Call> calls{};
  std::function<void(const std::string& argv)> before_run{};  // called as each program starts
};

}  // namespace korvallin::vpn::testing
