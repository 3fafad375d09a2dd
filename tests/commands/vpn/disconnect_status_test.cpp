#include "core/secure/secure_fixture.hpp"
#include "vpn_fixture.hpp"

namespace korvallin::testing {
namespace {

namespace text = vpn::vpn_text;

const vpn::VpnStatus kConnected{.connected = true, .region = "Germany", .city = "Frankfurt",
                                .server = "TARNIVElkos NL-1", .address = "10.8.0.2/32"};

vpn::VpnStatus disconnected(std::optional<std::string> error = std::nullopt) {
  return {.region = "Netherlands", .city = "Amsterdam", .server = "TARNIVElkos NL-1", .error = std::move(error)};
}

vpn::VpnStatus with(vpn::VpnStatus record, bool connected, bool connecting, std::optional<std::string> error) {
  record.connected = connected;
  record.connecting = connecting;
  record.error = std::move(error);
  return record;
}

const ProgramAnswer kStays{};

TEST_F(VpnCommandsTest, DisconnectTearsDownBeforeAskingTheServer) {
  ASSERT_TRUE(vpn::save_vpn_status(vpn_dir(), kConnected).has_value());
  // The clear configuration an earlier version kept goes too.
  write_bytes(vpn_dir() / "TARNIVElkos.conf", "[Interface]\nPrivateKey = secret\n");
  scripted().interface = true;
  std::optional<size_t> deletes_during_teardown;
  computer_->before_run = [&](const std::string& argv) {
    if (argv == kRoot + " clear-routes" && !deletes_during_teardown) deletes_during_teardown = session_requests("DELETE").size();
  };
  const auto answer = harness_.call("vpn_disconnect");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, status_json(disconnected()));
  EXPECT_EQ(saved(), disconnected());
  EXPECT_EQ(deletes_during_teardown, 0u);
  EXPECT_EQ(session_requests("DELETE").size(), 1u);
  EXPECT_EQ(scripted().interface, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(vpn_dir() / "TARNIVElkos.conf"));
}

TEST_F(VpnCommandsTest, DisconnectWithTheServerDownStillLeavesTheTunnel) {
  scripted().interface = true;
  fail_next("/api/v1/vpn/session", {{"mode", "drop"}, {"method", "DELETE"}});
  const auto answer = harness_.call("vpn_disconnect");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, status_json(disconnected()));
  EXPECT_EQ(saved(), disconnected());
  EXPECT_EQ(scripted().interface, std::nullopt);
}

TEST_F(VpnCommandsTest, DisconnectReportsATunnelThatCannotBeRemoved) {
  scripted().interface = true;
  for (const auto& argv : {kRoot + " down", kPkexecRoot + " down"}) scripted().answers[argv] = kStays;
  const auto answer = harness_.call("vpn_disconnect");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, status_json(disconnected(text::kTeardownFailed)));
  EXPECT_EQ(saved(), disconnected(text::kTeardownFailed));

  // The teardown in virtual time: the removal sequence, 16 checks 250 ms apart, one more elevated
  // removal and a forced delete, routes and DNS whatever came before.
  std::vector<std::pair<long long, std::string>> steps;
  for (const auto& call : scripted().calls) steps.emplace_back(call.at_ms, call.argv);
  const std::vector<std::pair<long long, std::string>> want = {
      {0, kRoot + " down"},
      {600, kPkexecRoot + " down"},
      {1400, kPkexecRoot + " delete"},
      {2000, kRoot + " clear-routes"},
      {2000, kPkexecRoot + " clear-routes"},
      {6000, kPkexecRoot + " down"},
      {6800, kPkexecRoot + " delete"},
      {7400, kRoot + " clear-routes"},
      {7400, kPkexecRoot + " clear-routes"},
      {7400, kRoot + " dns-restore"},
  };
  EXPECT_EQ(steps, want);
}

TEST_F(VpnCommandsTest, DisconnectWithoutADataDirectoryOnlyEndsTheSession) {
  write_bytes(vpn_dir(), "not a directory");
  scripted().interface = true;
  const auto answer = harness_.call("vpn_disconnect");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.at("kind"), "other");
  EXPECT_TRUE(scripted().calls.empty()) << "no teardown";
  EXPECT_EQ(session_requests("DELETE").size(), 1u);
}

TEST_F(VpnCommandsTest, StatusKeepsTheRecordHonest) {
  const auto stopped = with(kConnected, false, false, text::kStoppedWhileConnected);
  const vpn::VpnStatus idle = disconnected("earlier failure");
  const vpn::VpnStatus connecting = with(disconnected(), false, true, std::nullopt);
  struct Case {
    const char* name;
    vpn::VpnStatus record;
    std::optional<bool> tunnel;
    bool removable;
    vpn::VpnStatus want;
    bool removal_runs;
  };
  const std::vector<Case> cases = {
      {"connected and running", kConnected, true, true, kConnected, false},
      {"connected, tunnel gone", kConnected, std::nullopt, true, stopped, false},
      {"connected, tunnel down and stuck", kConnected, false, false,
       with(kConnected, false, false, text::kStaleTunnel), true},
      {"connected, tunnel down and removed", kConnected, false, true, stopped, true},
      {"idle, tunnel left and removed", idle, true, true, idle, true},
      {"connecting, no tunnel", connecting, std::nullopt, true, connecting, false},
      {"connecting, tunnel present", connecting, true, false, connecting, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // Written by hand, with a member of another name: any save by the command drops it.
    auto file = vpn::vpn_status_to_json(c.record);
    file["note"] = "by hand";
    fs::create_directories(vpn_dir());
    write_bytes(vpn_dir() / "vpn_status.json", file.dump(2));
    scripted().interface = c.tunnel;
    if (!c.removable) {
      for (const auto& argv : {kRoot + " down", kPkexecRoot + " down"}) scripted().answers[argv] = kStays;
    }
    const auto answer = harness_.call("vpn_status");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, status_json(c.want));
    EXPECT_EQ(saved(), c.want);
    const bool rewritten = read_bytes(vpn_dir() / "vpn_status.json").find("by hand") == std::string::npos;
    EXPECT_EQ(rewritten, !(c.want == c.record));
    EXPECT_EQ(computer_->ran(kRoot + " down"), c.removal_runs);
  }
}

TEST_F(VpnCommandsTest, InfoClearsOnlyATunnelNothingAccountsFor) {
  struct Case {
    const char* name;
    std::optional<vpn::VpnStatus> record;
    bool cleanup;
  };
  const std::vector<Case> cases = {
      {"no status file", std::nullopt, true},
      {"idle record", disconnected(), true},
      {"connected record", kConnected, false},
      {"connect in progress", with(disconnected(), false, true, std::nullopt), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    if (c.record) {
      ASSERT_TRUE(vpn::save_vpn_status(vpn_dir(), *c.record).has_value());
    }
    scripted().interface = true;
    const auto answer = harness_.call("vpn_info");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value.at("protocol"), "wireguard");
    EXPECT_EQ(computer_->ran(kRoot + " down"), c.cleanup);
    EXPECT_TRUE(clock_->pauses.empty());
  }
}

TEST_F(VpnCommandsTest, InfoTriesThreeTimesAndAnswersTheLastError) {
  fail_next("/api/v1/vpn", {{"status", 500}, {"count", 2}});
  auto answer = harness_.call("vpn_info");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value.at("enabled"), true);
  EXPECT_EQ(clock_->pauses, (std::vector<long long>{350, 800}));

  fresh();
  fail_next("/api/v1/vpn", {{"status", 503}, {"count", 3}});
  answer = harness_.call("vpn_info");
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.at("kind"), "api");
  EXPECT_EQ(answer.value.at("status"), 503);
  EXPECT_EQ(clock_->pauses, (std::vector<long long>{350, 800}));
}

}  // namespace
}  // namespace korvallin::testing
