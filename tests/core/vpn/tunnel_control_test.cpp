#include <gtest/gtest.h>

#include "scripted_system.hpp"

namespace korvallin::vpn::testing {
namespace {

const std::string kLongTimeout =
    "Запрос прав администратора не подтвердили за 45 сек. VPN отменён — интернет не должен остаться сломанным. Подтвердите запрос и повторите.";
const std::string kShortTimeout = "Запрос прав администратора не подтвердили за 45 сек.";

TEST(Elevation, MapsPkexecOutcomes) {
  struct Case {
    const char* name;
    Answer pkexec;
    bool installed = true;
    TextResult<int> want_tunnel;
    TextResult<int> want_step;
  };
  const Case cases[] = {
      {"consent given", {.code = 0}, true, 0, 0},
      {"consent dismissed", {.code = 126}, true, 1, 1},
      {"not authorised", {.code = 127}, true, 1, 1},
      {"program's own failure", {.code = 3}, true, 3, 3},
      {"left unanswered", {.takes = 60s}, true, std::unexpected(kLongTimeout), std::unexpected(kShortTimeout)},
      {"program exiting 124", {.code = 124}, true, std::unexpected(kLongTimeout), std::unexpected(kShortTimeout)},
      {"pkexec cannot start", {.cannot_start = true}, true,
       std::unexpected("cannot start /usr/bin/pkexec: No such file or directory"),
       std::unexpected("cannot start /usr/bin/pkexec: No such file or directory")},
      {"pkexec missing", {}, false, std::unexpected("cannot start pkexec: not installed"),
       std::unexpected("cannot start pkexec: not installed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSystem system;
    if (!c.installed) system.files.erase("/usr/bin/pkexec");
    system.answers[kPkexecRoot + " up"] = c.pkexec;
    EXPECT_EQ(run_elevated(system, kRoot, {"up"}, "config"), c.want_tunnel);
    EXPECT_EQ(run_elevated_step(system, kRoot, {"up"}), c.want_step);
    if (c.installed) {
      EXPECT_EQ(system.calls.front().limit, 45s);
      EXPECT_EQ(system.calls.front().input, "config");
    }
  }
}

TEST(Elevation, UnansweredConsentIsKilledAfter45Seconds) {
  ScriptedSystem system;
  system.answers[kPkexecRoot + " delete"] = {.takes = 10min};
  (void)run_elevated_step(system, kRoot, {"delete"});
  EXPECT_EQ(system.now, 45s);
}

TEST(RunHidden, AnswersExitCodeOrStartFailure) {
  ScriptedSystem system;
  system.answers[kRoot + " down"] = {.code = 1};
  EXPECT_EQ(run_hidden(system, kRoot, {"down"}), 1);
  system.answers[kRoot + " down"] = {.cannot_start = true};
  EXPECT_EQ(run_hidden(system, kRoot, {"down"}), std::unexpected("cannot start " + kRoot + ": No such file or directory"));
}

TEST(FindProgram, TriesUsrBinThenUsrLocalBin) {
  ScriptedSystem system;
  system.files = {"/usr/local/bin/wg-quick", "/usr/bin/ping", "/usr/local/bin/ping"};
  EXPECT_EQ(find_wireguard_exe(system), std::filesystem::path("/usr/local/bin/wg-quick"));
  EXPECT_EQ(find_program(system, "ping"), std::filesystem::path("/usr/bin/ping"));
  EXPECT_EQ(find_program(system, "pkexec"), std::nullopt);
}

TEST(Handshake, ReadsLatestHandshakesOutput) {
  struct Case {
    const char* name;
    const char* output;
    bool want;
  };
  const Case cases[] = {
      {"never", "AbCd=\t0\n", false},
      {"seconds since 1970", "AbCd=\t1766000000\n", true},
      {"empty", "", false},
      {"plus sign", "AbCd=\t+5", true},
      {"minus sign", "AbCd=\t-5", false},
      {"trailing letter", "AbCd=\t5s", false},
      {"second peer counts", "A=\t0\r\nB=   7\r\n", true},
      {"beyond 64 bits", "A=\t18446744073709551616", false},
      {"one field", "1766000000\n", false},
      {"error text", "Unable to access interface: No such device\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_handshake(c.output), c.want);
  }
}

TEST(Handshake, AsksTheRootProgramPlainThenElevated) {
  ScriptedSystem system;
  system.answers[kRoot + " handshakes"] = {.code = 1};
  system.answers[kPkexecRoot + " handshakes"] = {.output = "peer=\t1766000000\n"};
  EXPECT_TRUE(tunnel_has_handshake(system));
  EXPECT_EQ(system.argvs(), (std::vector<std::string>{kRoot + " handshakes", kPkexecRoot + " handshakes"}));

  // Without wg: the interface's state answers.
  ScriptedSystem no_wg;
  no_wg.files.erase("/usr/bin/wg");
  EXPECT_FALSE(tunnel_has_handshake(no_wg));
  no_wg.interface = true;
  EXPECT_TRUE(tunnel_has_handshake(no_wg));
  EXPECT_TRUE(no_wg.calls.empty());
}

TEST(TunnelState, ExistsRunningAndUpFollowTheInterface) {
  ScriptedSystem system;
  EXPECT_FALSE(tunnel_service_exists(system));
  system.interface = false;
  EXPECT_TRUE(tunnel_service_exists(system));
  EXPECT_FALSE(tunnel_service_running(system));
  system.interface = true;
  EXPECT_TRUE(tunnel_service_running(system));
  EXPECT_TRUE(tunnel_adapter_up(system));
}

TEST(Ping, OneRequestKilledAfter1500Ms) {
  ScriptedSystem system;
  EXPECT_TRUE(ping_host(system, "1.1.1.1"));
  EXPECT_EQ(system.calls.back().argv, "/usr/bin/ping -n -c 1 -W 2 1.1.1.1");
  EXPECT_EQ(system.calls.back().limit, 1500ms);
  system.answers["/usr/bin/ping -n -c 1 -W 2 1.1.1.1"] = {.takes = 2s};
  EXPECT_FALSE(ping_host(system, "1.1.1.1"));
  system.answers["/usr/bin/ping -n -c 1 -W 2 1.1.1.1"] = {.code = 1};
  EXPECT_FALSE(ping_host(system, "1.1.1.1"));
  system.files.erase("/usr/bin/ping");
  EXPECT_FALSE(ping_host(system, "1.1.1.1"));
}

struct Step {
  long long at_ms;
  std::string argv;
  bool operator==(const Step&) const = default;
};

std::vector<Step> steps_of(const ScriptedSystem& system) {
  std::vector<Step> steps;
  for (const auto& call : system.calls) steps.push_back({call.at_ms, call.argv});
  return steps;
}

void PrintTo(const Step& step, std::ostream* out) { *out << step.at_ms << "ms " << step.argv; }

TEST(Removal, AsRootThePlainDownIsEnough) {
  ScriptedSystem system;
  system.interface = true;
  system.answers[kRoot + " down"] = {.takes = 300ms, .interface_after = std::optional<bool>{}};
  uninstall_tunnel_service(system, "/usr/bin/wg-quick");
  EXPECT_EQ(steps_of(system), (std::vector<Step>{{0, kRoot + " down"}, {900, kRoot + " clear-routes"}}));
}

TEST(Removal, DeclinedConsentRunsEveryElevatedStep) {
  ScriptedSystem system;
  system.interface = true;
  system.answers[kRoot + " down"] = {.code = 1};
  system.answers[kRoot + " clear-routes"] = {.code = 1};
  for (const char* verb : {"down", "delete", "clear-routes"}) system.answers[kPkexecRoot + " " + verb] = {.code = 126};
  uninstall_tunnel_service(system, "/usr/bin/wg-quick");
  EXPECT_EQ(steps_of(system), (std::vector<Step>{{0, kRoot + " down"},
                                                 {600, kPkexecRoot + " down"},
                                                 {1400, kPkexecRoot + " delete"},
                                                 {2000, kRoot + " clear-routes"},
                                                 {2000, kPkexecRoot + " clear-routes"}}));
}

TEST(Removal, ElevatedDownRemovesTheTunnel) {
  ScriptedSystem system;
  system.interface = true;
  system.answers[kRoot + " down"] = {.code = 1};
  system.answers[kPkexecRoot + " down"] = {.takes = 5s, .interface_after = std::optional<bool>{}};
  uninstall_tunnel_service(system, "/usr/bin/wg-quick");
  EXPECT_EQ(steps_of(system), (std::vector<Step>{{0, kRoot + " down"}, {600, kPkexecRoot + " down"},
                                                 {6400, kRoot + " clear-routes"}}));
}

TEST(Removal, WithoutWireGuardOrTunnelNothingAsksForConsent) {
  ScriptedSystem system;
  uninstall_tunnel_service(system, std::nullopt);
  EXPECT_EQ(steps_of(system), (std::vector<Step>{{600, kRoot + " clear-routes"}}));

  // A tunnel left without WireGuard's tools is still deleted.
  ScriptedSystem left;
  left.interface = false;
  left.answers[kPkexecRoot + " delete"] = {.interface_after = std::optional<bool>{}};
  uninstall_tunnel_service(left, std::nullopt);
  EXPECT_EQ(steps_of(left), (std::vector<Step>{{600, kPkexecRoot + " delete"}, {1200, kRoot + " clear-routes"}}));
}

}  // namespace
}  // namespace korvallin::vpn::testing
