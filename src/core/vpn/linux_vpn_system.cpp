#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/vpn/vpn_system.hpp"

namespace korvallin::vpn {
namespace {

class LinuxVpnSystem final : public VpnSystem {
 public:
  Result<ProgramExit> run(const ProgramRun& run) override { return run_program(run); }

  bool is_regular_file(const std::filesystem::path& path) override {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
  }

  std::optional<bool> interface_up(std::string_view name) override {
    const std::string text(name);
    if (text.size() >= IFNAMSIZ || ::if_nametoindex(text.c_str()) == 0) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::memcpy(request.ifr_name, text.c_str(), text.size());
    const bool read = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    ::close(fd);
    return read && (request.ifr_flags & IFF_UP) != 0;
  }

  std::optional<std::string> read_text(const std::filesystem::path& path) override {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
  }

  void sleep_for(std::chrono::milliseconds wait) override { std::this_thread::sleep_for(wait); }
};

}  // namespace

std::unique_ptr<VpnSystem> make_linux_vpn_system() { return std::make_unique<LinuxVpnSystem>(); }

std::optional<std::filesystem::path> find_program(VpnSystem& system, std::string_view name,
                                                  const std::array<const char*, 2>& dirs) {
  for (const char* dir : dirs) {
    std::filesystem::path path = std::string(dir) + std::string(name);
    if (system.is_regular_file(path)) return path;
  }
  return std::nullopt;
}

}  // namespace korvallin::vpn
