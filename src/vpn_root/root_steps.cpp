#include "vpn_root/root_steps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>

#include "core/vpn/dns_entries.hpp"
#include "core/vpn/text_fields.hpp"
#include "core/vpn/vpn_names.hpp"
#include "core/vpn/wg_config.hpp"

namespace korvallin::vpn_root {
namespace {

using namespace std::chrono_literals;
using vpn::kVpnTunnelName;

void say(const std::string& text) { std::fprintf(stderr, "korvallin-vpn-root: %s\n", text.c_str()); }

// Runs an installed program; nullopt when it is missing, cannot start or is killed at its limit.
std::optional<ProgramExit> run(vpn::VpnSystem& system, const RootSetup& setup, std::string_view name,
                               std::vector<std::string> args, OutputMode mode = OutputMode::status,
                               std::chrono::milliseconds limit = 10s) {
  auto program = vpn::find_program(system, name, vpn::kSystemProgramDirs);
  if (!program) program = vpn::find_program(system, name);
  if (!program) {
    say(std::string(name) + " is not installed");
    return std::nullopt;
  }
  auto exit = system.run({.program = *program, .args = std::move(args), .mode = mode, .time_limit = limit,
                          .environment = setup.environment});
  if (!exit) say(exit.error().display());
  if (!exit || exit->timed_out) return std::nullopt;
  return std::move(*exit);
}

bool succeeded(const std::optional<ProgramExit>& exit) { return exit && exit->code == 0; }

// wg-quick names the interface after the file, so both copies carry the tunnel's name. The
// bring-up copy holds the private key and lives only while `wg-quick up` reads it; the copy kept
// for a later `wg-quick down` holds everything but the key, which down never reads.
std::filesystem::path bring_up_dir(const RootSetup& setup) { return setup.state_dir / "bring-up"; }
std::filesystem::path bring_up_copy(const RootSetup& setup) { return bring_up_dir(setup) / (std::string(kVpnTunnelName) + ".conf"); }
std::filesystem::path down_copy(const RootSetup& setup) { return setup.state_dir / (std::string(kVpnTunnelName) + ".conf"); }

constexpr std::string_view kPrivateKeyLine = "PrivateKey = ";

std::string without_private_key(std::string text) {
  const std::size_t line = text.find(kPrivateKeyLine);
  if (line == std::string::npos) return text;
  const std::size_t end = text.find('\n', line);
  text.erase(line, end == std::string::npos ? std::string::npos : end + 1 - line);
  return text;
}

// The configuration as wg-quick gets it, without DNS; without the private key line for down.
std::string wg_quick_text(const vpn::WgConfig& config, bool with_key) {
  std::string text = vpn::render_wg_config(config, false);
  return with_key ? text : without_private_key(std::move(text));
}

bool write_whole(const std::filesystem::path& file, int flags, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | flags, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// Never through a link or over a file someone placed there.
bool write_new_private_file(const std::filesystem::path& file, const std::string& text) {
  ::unlink(file.c_str());
  return write_whole(file, O_CREAT | O_EXCL | O_NOFOLLOW, text);
}

// A file of ours, never through a link; none when it is missing or unreadable.
std::optional<std::string> read_private_text(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 64 * 1024) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  if (n < 0) return std::nullopt;
  return text;
}

// In place, not by rename: resolv.conf may be a bind mount or a link another tool owns.
bool rewrite_in_place(const std::filesystem::path& file, const std::string& text) {
  return write_whole(file, O_TRUNC, text);
}

bool prepare_private_dir(const std::filesystem::path& dir) {
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return ::chmod(dir.c_str(), 0700) == 0;
}

bool prepare_state_dirs(const RootSetup& setup) {
  return prepare_private_dir(setup.state_dir) && prepare_private_dir(bring_up_dir(setup));
}

// systemd-resolved's view of the links, when it runs.
std::optional<std::string> resolved_links(vpn::VpnSystem& system, const RootSetup& setup) {
  if (!vpn::find_program(system, "resolvectl")) return std::nullopt;
  auto exit = run(system, setup, "resolvectl", {"dns"}, OutputMode::capture);
  if (!succeeded(exit)) return std::nullopt;
  return exit->output;
}

bool set_resolv_conf(vpn::VpnSystem& system, const RootSetup& setup, const std::vector<std::string>& servers) {
  const auto text = system.read_text(setup.resolv_conf);
  return rewrite_in_place(setup.resolv_conf, vpn::with_nameservers(text.value_or(""), servers));
}

bool set_tunnel_resolver(vpn::VpnSystem& system, const RootSetup& setup, const std::vector<std::string>& servers) {
  if (!resolved_links(system, setup)) return set_resolv_conf(system, setup, servers);
  std::vector<std::string> args{"dns", kVpnTunnelName};
  args.insert(args.end(), servers.begin(), servers.end());
  // "~." sends every name to the tunnel's resolver, as a full tunnel should.
  return succeeded(run(system, setup, "resolvectl", args)) && succeeded(run(system, setup, "resolvectl", {"domain", kVpnTunnelName, "~."}));
}

// wg-quick's routing table and firewall mark, while the interface lives.
std::optional<std::uint32_t> tunnel_fwmark(vpn::VpnSystem& system, const RootSetup& setup) {
  if (!system.interface_up(kVpnTunnelName)) return std::nullopt;
  auto exit = run(system, setup, "wg", {"show", kVpnTunnelName, "fwmark"}, OutputMode::capture);
  if (!succeeded(exit)) return std::nullopt;
  const std::string_view text = vpn::trim_whitespace(exit->output);
  if (!text.starts_with("0x")) return std::nullopt;
  std::uint32_t mark = 0;
  auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), mark, 16);
  if (ec != std::errc{} || end != text.data() + text.size() || mark == 0) return std::nullopt;
  return mark;
}

// What wg-quick's own "down" removes for a full tunnel: its policy rules and its nft table.
void remove_wg_quick_rules(vpn::VpnSystem& system, const RootSetup& setup, std::optional<std::uint32_t> fwmark) {
  if (fwmark) {
    const std::string table = std::to_string(*fwmark);
    for (int i = 0; i < 8 && succeeded(run(system, setup, "ip", {"-4", "rule", "delete", "table", table})); ++i) {
    }
    for (int i = 0; i < 8 && succeeded(run(system, setup, "ip", {"-4", "rule", "delete", "table", "main", "suppress_prefixlength", "0"}));
         ++i) {
    }
  }
  (void)run(system, setup, "nft", {"delete", "table", "ip", std::string("wg-quick-") + kVpnTunnelName});
}

void clear_interface_routes(vpn::VpnSystem& system, const RootSetup& setup) {
  if (!system.interface_up(kVpnTunnelName)) return;
  (void)run(system, setup, "ip", {"-4", "route", "flush", "table", "all", "dev", kVpnTunnelName});
  (void)run(system, setup, "ip", {"link", "set", "dev", kVpnTunnelName, "down"});
}

}  // namespace

void sweep_private_copies(const RootSetup& setup) {
  ::unlink(bring_up_copy(setup).c_str());
  // An earlier version kept the key in the down copy; /run empties only at the next boot.
  std::string kept;
  if (auto text = read_private_text(down_copy(setup))) kept = std::move(*text);
  if (kept.find(kPrivateKeyLine) == std::string::npos) return;
  if (!write_new_private_file(down_copy(setup), without_private_key(kept))) ::unlink(down_copy(setup).c_str());
}

int tunnel_up(vpn::VpnSystem& system, const RootSetup& setup, const std::string& input) {
  auto config = vpn::parse_wg_config(input);
  if (!config) {
    say(config.error().display());
    return kRefusedInput;
  }
  if (!prepare_state_dirs(setup)) {
    say(setup.state_dir.string() + " is not a root-only directory");
    return kFailed;
  }
  const std::filesystem::path keyed = bring_up_copy(setup);
  const std::filesystem::path kept = down_copy(setup);
  if (!write_new_private_file(keyed, wg_quick_text(*config, true))) {
    ::unlink(keyed.c_str());
    say("cannot write " + keyed.string());
    return kFailed;
  }
  auto up = run(system, setup, "wg-quick", {"up", keyed.string()}, OutputMode::status, 30s);
  // The key is in the interface now, or nowhere: the clear copy goes on every path.
  ::unlink(keyed.c_str());
  if (!succeeded(up)) return up ? up->code : kFailed;
  if (!write_new_private_file(kept, wg_quick_text(*config, false))) {
    say("cannot write " + kept.string() + "; removing the tunnel");
    (void)tunnel_delete(system, setup);
    return kFailed;
  }
  const std::vector<std::string> servers = vpn::dns_servers(config->dns);
  if (!servers.empty() && !set_tunnel_resolver(system, setup, servers)) {
    say("cannot set the tunnel's resolver; taking the tunnel down");
    (void)run(system, setup, "wg-quick", {"down", kept.string()}, OutputMode::status, 30s);
    ::unlink(kept.c_str());
    return kFailed;
  }
  return kDone;
}

int tunnel_down(vpn::VpnSystem& system, const RootSetup& setup) {
  const std::filesystem::path copy = down_copy(setup);
  if (!system.is_regular_file(copy)) return kFailed;
  auto down = run(system, setup, "wg-quick", {"down", copy.string()}, OutputMode::status, 30s);
  ::unlink(copy.c_str());
  return succeeded(down) ? kDone : kFailed;
}

int tunnel_delete(vpn::VpnSystem& system, const RootSetup& setup) {
  const auto fwmark = tunnel_fwmark(system, setup);
  if (system.interface_up(kVpnTunnelName)) (void)run(system, setup, "ip", {"link", "delete", "dev", kVpnTunnelName});
  remove_wg_quick_rules(system, setup, fwmark);
  ::unlink(down_copy(setup).c_str());
  return kDone;
}

int clear_routes(vpn::VpnSystem& system, const RootSetup& setup) {
  const auto fwmark = tunnel_fwmark(system, setup);
  clear_interface_routes(system, setup);
  remove_wg_quick_rules(system, setup, fwmark);
  return kDone;
}

int show_handshakes(vpn::VpnSystem& system, const RootSetup& setup) {
  auto exit = run(system, setup, "wg", {"show", kVpnTunnelName, "latest-handshakes"}, OutputMode::capture);
  if (!exit) return kFailed;
  std::fwrite(exit->output.data(), 1, exit->output.size(), stdout);
  return exit->code;
}

int restore_dns(vpn::VpnSystem& system, const RootSetup& setup, const std::string& input) {
  const auto entries = vpn::parse_dns_snapshot(input);
  if (!entries) {
    say("the DNS snapshot is not valid");
    return kRefusedInput;
  }
  const auto links = resolved_links(system, setup);
  for (const auto& entry : *entries) {
    if (entry.index == vpn::kResolvConfIndex) {
      if (!entry.servers.empty()) (void)set_resolv_conf(system, setup, entry.servers);
      continue;
    }
    if (!links) continue;
    std::vector<std::string> args{"dns", std::to_string(entry.index)};
    args.insert(args.end(), entry.servers.begin(), entry.servers.end());
    if (entry.servers.empty()) args = {"revert", std::to_string(entry.index)};
    (void)run(system, setup, "resolvectl", args);
  }
  // Links left with nothing but the tunnel's default resolver go back to automatic DNS.
  if (const auto now = resolved_links(system, setup)) {
    for (const auto& link : vpn::parse_resolvectl_dns(*now))
      if (link.servers == std::vector<std::string>{vpn::kDefaultVpnDns})
        (void)run(system, setup, "resolvectl", {"revert", std::to_string(link.index)});
  }
  return kDone;
}

}  // namespace korvallin::vpn_root
