// korvallin-vpn-root: the few steps of the VPN that need root, started plainly when the
// application is root and through pkexec otherwise. It trusts nothing it is handed.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "vpn_root/install_check.hpp"
#include "vpn_root/root_steps.hpp"

namespace {

using namespace korvallin;

constexpr int kRefused = 77;
constexpr std::size_t kMaxInput = 64 * 1024;
// Below the application's 45 s wait, so a stuck step never outlives the caller's patience.
constexpr unsigned kRunLimitSeconds = 40;

int refuse(const std::string& why) {
  std::fprintf(stderr, "korvallin-vpn-root: %s\n", why.c_str());
  return kRefused;
}

std::optional<std::string> read_input() {
  std::string input;
  char buffer[4096];
  while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
    input.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
    if (input.size() > kMaxInput) return std::nullopt;
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  ::umask(077);
  ::clearenv();
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  ::alarm(kRunLimitSeconds);
  if (::geteuid() != 0 || ::getuid() != 0) return refuse("only root may run this program");
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return refuse("cannot find its own file");
  if (const std::string reason = vpn_root::unsafe_install_reason(self); !reason.empty()) return refuse(reason);
  if (argc != 2) return refuse("usage: korvallin-vpn-root up|down|delete|clear-routes|handshakes|dns-restore");

  const std::string_view verb = argv[1];
  auto system = vpn_root::root_owned_only(vpn::make_linux_vpn_system());
  const vpn_root::RootSetup setup{.environment = {"PATH=" + vpn_root::trusted_program_path(), "LC_ALL=C"}};
  if (verb == "up" || verb == "down" || verb == "delete") vpn_root::sweep_private_copies(setup);
  if (verb == "up" || verb == "dns-restore") {
    const auto input = read_input();
    if (!input) return refuse("standard input is too long");
    return verb == "up" ? vpn_root::tunnel_up(*system, setup, *input) : vpn_root::restore_dns(*system, setup, *input);
  }
  if (verb == "down") return vpn_root::tunnel_down(*system, setup);
  if (verb == "delete") return vpn_root::tunnel_delete(*system, setup);
  if (verb == "clear-routes") return vpn_root::clear_routes(*system, setup);
  if (verb == "handshakes") return vpn_root::show_handshakes(*system, setup);
  return refuse("unknown step " + std::string(verb));
}
