#include "core/vpn/tunnel_control.hpp"

#include <charconv>
#include <cstdint>

#include "core/vpn/text_fields.hpp"
#include "core/vpn/vpn_names.hpp"

namespace korvallin::vpn {
namespace {

using namespace std::chrono_literals;

constexpr auto kElevationLimit = 45000ms;
// The root program bounds its own work below this; the limit only guards against a hang.
constexpr auto kRootProgramLimit = 45000ms;
constexpr int kTimedOut = 124;

constexpr const char* kTunnelTimeoutText =
    "Запрос прав администратора не подтвердили за 45 сек. VPN отменён — интернет не должен остаться сломанным. Подтвердите запрос и повторите.";
constexpr const char* kStepTimeoutText = "Запрос прав администратора не подтвердили за 45 сек.";

Result<ProgramExit> run_as_we_are(VpnSystem& system, const std::filesystem::path& program,
                                  const std::vector<std::string>& args, const std::string& input, OutputMode mode) {
  return system.run({.program = program, .args = args, .mode = mode, .input = input, .time_limit = kRootProgramLimit});
}

// pkexec's own codes: 126 consent dismissed or refused, 127 not authorised; both mean
// "nothing was started", 1. A run killed at the limit answers 124, like a program exiting so.
Result<ProgramExit> run_through_pkexec(VpnSystem& system, const std::filesystem::path& program,
                                       const std::vector<std::string>& args, const std::string& input,
                                       OutputMode mode) {
  const auto pkexec = find_program(system, "pkexec");
  if (!pkexec) return std::unexpected(AppError::other("cannot start pkexec: not installed"));
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto exit = system.run({.program = *pkexec, .args = argv, .mode = mode, .input = input, .time_limit = kElevationLimit});
  if (!exit) return exit;
  if (exit->timed_out) exit->code = kTimedOut;
  else if (exit->code == 126 || exit->code == 127) exit->code = 1;
  return exit;
}

TextResult<int> elevated_code(VpnSystem& system, const std::filesystem::path& program,
                              const std::vector<std::string>& args, const std::string& input,
                              const char* timeout_text) {
  auto exit = run_through_pkexec(system, program, args, input, OutputMode::status);
  if (!exit) return std::unexpected(exit.error().display());
  if (exit->code == kTimedOut) return std::unexpected(timeout_text);
  return exit->code;
}

bool is_handshake_time(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  std::uint64_t seconds = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), seconds);
  return ec == std::errc{} && end == field.data() + field.size() && !field.empty() && seconds > 0;
}

}  // namespace

std::filesystem::path vpn_root_program() { return KORVALLIN_VPN_ROOT_PROGRAM; }

std::optional<std::filesystem::path> find_wireguard_exe(VpnSystem& system) { return find_program(system, "wg-quick"); }

TextResult<int> run_hidden(VpnSystem& system, const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::string& input) {
  auto exit = run_as_we_are(system, program, args, input, OutputMode::discard);
  if (!exit) return std::unexpected(exit.error().display());
  return exit->code;
}

TextResult<int> run_elevated(VpnSystem& system, const std::filesystem::path& program,
                             const std::vector<std::string>& args, const std::string& input) {
  return elevated_code(system, program, args, input, kTunnelTimeoutText);
}

TextResult<int> run_elevated_step(VpnSystem& system, const std::filesystem::path& program,
                                  const std::vector<std::string>& args, const std::string& input) {
  return elevated_code(system, program, args, input, kStepTimeoutText);
}

bool tunnel_service_exists(VpnSystem& system) { return system.interface_up(kVpnTunnelName).has_value(); }

bool tunnel_service_running(VpnSystem& system) { return system.interface_up(kVpnTunnelName).value_or(false); }

bool tunnel_adapter_up(VpnSystem& system) { return tunnel_service_running(system); }

bool has_handshake(std::string_view wg_output) {
  for (std::string_view line : lines_of(wg_output)) {
    const auto fields = fields_of(line);
    if (fields.size() >= 2 && is_handshake_time(fields[1])) return true;
  }
  return false;
}

bool tunnel_has_handshake(VpnSystem& system) {
  if (!find_program(system, "wg")) return tunnel_service_running(system) && tunnel_adapter_up(system);
  const std::filesystem::path root = vpn_root_program();
  auto plain = run_as_we_are(system, root, {"handshakes"}, {}, OutputMode::capture);
  if (plain && !plain->timed_out && plain->code == 0) return has_handshake(plain->output);
  auto elevated = run_through_pkexec(system, root, {"handshakes"}, {}, OutputMode::capture);
  return elevated && elevated->code == 0 && has_handshake(elevated->output);
}

bool ping_host(VpnSystem& system, std::string_view target) {
  const auto ping = find_program(system, "ping");
  if (!ping) return false;
  auto exit = system.run({.program = *ping,
                          .args = {"-n", "-c", "1", "-W", "2", std::string(target)},
                          .mode = OutputMode::capture,
                          .time_limit = 1500ms});
  return exit && !exit->timed_out && exit->code == 0;
}

void force_delete_tunnel_service(VpnSystem& system) {
  (void)run_elevated_step(system, vpn_root_program(), {"delete"});
}

void clear_tunnel_routes(VpnSystem& system) {
  (void)run_hidden(system, vpn_root_program(), {"clear-routes"});
  // Nothing to clear elevated once the interface is gone: its routes went with it, and the
  // root program's "delete" took wg-quick's rules away.
  if (tunnel_service_exists(system)) (void)run_elevated_step(system, vpn_root_program(), {"clear-routes"});
}

void uninstall_tunnel_service(VpnSystem& system, const std::optional<std::filesystem::path>& wireguard) {
  const std::filesystem::path root = vpn_root_program();
  if (wireguard) {
    (void)run_hidden(system, root, {"down"});
    system.sleep_for(600ms);
    if (tunnel_service_exists(system)) {
      (void)run_elevated(system, root, {"down"});
      system.sleep_for(800ms);
    }
  } else {
    system.sleep_for(600ms);
  }
  if (tunnel_service_exists(system)) {
    force_delete_tunnel_service(system);
    system.sleep_for(600ms);
  }
  clear_tunnel_routes(system);
}

}  // namespace korvallin::vpn
