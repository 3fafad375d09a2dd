// Drives the tunnel operations as the VPN commands do, against the real root program, and
// prints what happened as one JSON line: used by the namespace test and the benchmark.
//   tunnel_flow key DATA_DIR                     prints the computer's public key
//   tunnel_flow connect DATA_DIR SESSION_FILE PING_TARGET
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "core/vpn/dns_snapshot.hpp"
#include "core/vpn/tunnel_control.hpp"
#include "core/vpn/wg_config.hpp"
#include "core/vpn/wg_key.hpp"

namespace {

using namespace korvallin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int fail(const std::string& why) {
  std::cerr << "tunnel_flow: " << why << "\n";
  return 1;
}

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int connect(vpn::VpnSystem& system, const std::filesystem::path& data, const vpn::WgKeyPair& key,
            const std::filesystem::path& session_file, const std::string& target) {
  const Json session = Json::parse(read_all(session_file), nullptr, false);
  auto config = vpn::build_wg_config(key.private_key, session);
  if (!config) return fail(config.error().display());
  const auto wireguard = vpn::find_wireguard_exe(system);
  if (!wireguard) return fail("wg-quick is not installed");
  Json report = Json::object();

  vpn::snapshot_dns(system, data);
  const auto started = Clock::now();
  auto installed = vpn::run_hidden(system, vpn::vpn_root_program(), {"up"}, *config);
  report["up_ms"] = ms_since(started);
  report["up_code"] = installed ? *installed : -1;
  report["running"] = vpn::tunnel_service_running(system);

  // Finer steps than the connect command's 500 ms, so the figure says when it happened.
  const auto up_at = Clock::now();
  bool handshake = false;
  while (!(handshake = vpn::tunnel_has_handshake(system)) && Clock::now() - up_at < 10s) std::this_thread::sleep_for(10ms);
  report["handshake"] = handshake;
  report["handshake_ms"] = ms_since(up_at);
  report["ping"] = vpn::ping_host(system, target);
  report["resolver_during"] = system.read_text("/etc/resolv.conf").value_or("");

  const auto removal = Clock::now();
  vpn::uninstall_tunnel_service(system, wireguard);
  report["removal_ms"] = ms_since(removal);
  vpn::restore_dns(system, data);
  report["exists_after"] = vpn::tunnel_service_exists(system);
  std::cout << report.dump() << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: tunnel_flow key DATA_DIR | connect DATA_DIR SESSION_FILE PING_TARGET");
  const std::string mode = argv[1];
  const std::filesystem::path data = argv[2];
  auto protector = DataProtector::open({.key_file = data.parent_path() / "protection.key"});
  if (!protector) return fail(protector.error().display());
  auto key = vpn::load_or_create_wg_key(data, *protector);
  if (!key) return fail(key.error().display());
  if (mode == "key") {
    std::cout << key->public_key << std::endl;
    return 0;
  }
  if (mode != "connect" || argc != 5) return fail("unknown mode");
  auto system = vpn::make_linux_vpn_system();
  return connect(*system, data, *key, argv[3], argv[4]);
}
