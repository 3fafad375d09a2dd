// What the tunnel and DNS operations need of the computer: child processes, files, the
// tunnel interface's flags and waiting. Tests give a scripted one with a virtual clock.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/process/run_program.hpp"

namespace korvallin::vpn {

class VpnSystem {
 public:
  virtual ~VpnSystem() = default;
  virtual Result<ProgramExit> run(const ProgramRun& run) = 0;
  virtual bool is_regular_file(const std::filesystem::path& path) = 0;
  // nullopt when no interface has this name, else whether it is up (IFF_UP).
  virtual std::optional<bool> interface_up(std::string_view name) = 0;
  virtual std::optional<std::string> read_text(const std::filesystem::path& path) = 0;
  // Blocks the calling thread.
  virtual void sleep_for(std::chrono::milliseconds wait) = 0;
};

std::unique_ptr<VpnSystem> make_linux_vpn_system();

// Where user-facing tools are looked for, in order; no search path is used.
inline constexpr std::array<const char*, 2> kProgramDirs{"/usr/bin/", "/usr/local/bin/"};
// Where the root program finds ip and nft.
inline constexpr std::array<const char*, 2> kSystemProgramDirs{"/usr/sbin/", "/usr/bin/"};

// The first "{dir}{name}" that is a regular file (a directory of that name does not count).
std::optional<std::filesystem::path> find_program(VpnSystem& system, std::string_view name,
                                                  const std::array<const char*, 2>& dirs = kProgramDirs);

}  // namespace korvallin::vpn
