#include <fmt/format.h>

#include "core/secure/secure_fixture.hpp"
#include "vpn_fixture.hpp"

namespace korvallin::testing {
namespace {

namespace text = vpn::vpn_text;

const vpn::VpnStatus kStarting{.connecting = true, .region = "Netherlands", .city = "Amsterdam", .server = "TARNIVElkos NL-1"};

vpn::VpnStatus saved_failure(const std::string& error) {
  auto record = kStarting;
  record.connecting = false;
  record.error = error;
  return record;
}

// The answer after a failed bring-up shows the session's place; the saved record the defaults.
vpn::VpnStatus answered_failure(const std::string& error) {
  auto record = saved_failure(error);
  record.region = "Germany";
  record.city = "Frankfurt";
  record.address = "10.8.0.2/32";
  return record;
}

std::vector<long long> repeated(int times, long long ms) { return std::vector<long long>(times, ms); }

std::vector<long long> joined(std::vector<long long> a, const std::vector<long long>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(VpnCommandsTest, ConnectReplacesAConnectedTunnelAndSavesTheWorkingRecord) {
  scripted().interface = true;  // a tunnel of an earlier connect
  std::optional<vpn::VpnStatus> during;
  std::string config_given;
  computer_->before_run = [&](const std::string& argv) {
    if (argv == kRoot + " up") during = saved();
  };
  const auto answer = harness_.call("vpn_connect");
  ASSERT_TRUE(answer.ok) << answer.value;

  const vpn::VpnStatus working{.connected = true, .region = "Germany", .city = "Frankfurt",
                               .server = "TARNIVElkos NL-1", .address = "10.8.0.2/32"};
  EXPECT_EQ(answer.value, status_json(working));
  EXPECT_EQ(saved(), working);
  EXPECT_EQ(during, kStarting);
  const auto argvs = scripted().argvs();
  const auto down = std::find(argvs.begin(), argvs.end(), kRoot + " down");
  const auto up = std::find(argvs.begin(), argvs.end(), kRoot + " up");
  EXPECT_LT(down, up) << "the old tunnel goes first";
  EXPECT_FALSE(computer_->ran(kPkexecRoot + " up")) << "the plain install worked";
  EXPECT_EQ(clock_->pauses, (std::vector<long long>{900}));

  // The server saw the computer's public key; the root program got the configuration on its
  // standard input, and no copy of it, with its private key, stays in the data directory.
  const auto posts = session_requests("POST");
  ASSERT_EQ(posts.size(), 1u);
  const std::string key = posts[0].at("body").at("public_key");
  EXPECT_EQ(key.size(), 44u);
  for (const auto& call : scripted().calls) {
    if (call.argv == kRoot + " up") {
      EXPECT_NE(call.input.find("Address = 10.8.0.2/32\n"), std::string::npos);
      EXPECT_NE(call.input.find("PrivateKey = "), std::string::npos);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(vpn_dir() / "TARNIVElkos.conf"));
  EXPECT_TRUE(session_requests("DELETE").empty());
}

TEST_F(VpnCommandsTest, ConnectWithoutPlaceInTheSessionShowsTheDefaults) {
  auto session = server().post("vpn/session").at("answer");
  session.erase("region");
  session.erase("city");
  server().post("vpn/session", {{"answer", session}});
  const auto answer = harness_.call("vpn_connect");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value.at("region"), "Netherlands");
  EXPECT_EQ(answer.value.at("city"), "Amsterdam");
  EXPECT_TRUE(saved().connected);
}

TEST_F(VpnCommandsTest, ConnectRenewsAnExpiredAccessToken) {
  server().post("tokens/expire", nlohmann::json::object());
  const auto answer = harness_.call("vpn_connect");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value.at("connected"), true);
}

TEST_F(VpnCommandsTest, FailedBringUpRollsBackEndsTheSessionAndExplains) {
  const std::string ping1 = "/usr/bin/ping -n -c 1 -W 2 127.0.0.1";
  const std::string long_timeout =
      "Запрос прав администратора не подтвердили за 45 сек. VPN отменён — интернет не должен остаться сломанным. Подтвердите запрос и повторите.";
  const ProgramAnswer keeps_tunnel{};
  struct Case {
    const char* name;
    std::function<void(ScriptedSystem&)> script;
    std::string error;
    std::optional<std::vector<long long>> pauses = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"WireGuard not installed", [](ScriptedSystem& s) { s.files.erase("/usr/bin/wg-quick"); }, text::kNoWireguard,
       std::vector<long long>{}},
      {"installer cannot start", [](ScriptedSystem& s) { s.answers[kRoot + " up"] = {.cannot_start = true}; },
       "cannot start " + kRoot + ": No such file or directory"},
      {"consent left open",
       [](ScriptedSystem& s) {
         s.answers[kRoot + " up"] = {.code = 1};
         s.answers[kPkexecRoot + " up"] = {.takes = 60s};
       },
       long_timeout},
      {"consent declined",
       [](ScriptedSystem& s) {
         s.answers[kRoot + " up"] = {.code = 1};
         s.answers[kPkexecRoot + " up"] = {.code = 126};
       },
       text::kInstallRefused},
      {"service never runs",
       [](ScriptedSystem& s) { s.answers[kRoot + " up"] = {.interface_after = std::optional<bool>{false}}; },
       text::kServiceNotStarted, repeated(40, 250)},
      {"no handshake",
       [](ScriptedSystem& s) {
         s.answers[kRoot + " handshakes"] = {.output = "peer=\t0\n"};
         s.answers[kPkexecRoot + " handshakes"] = {.output = "peer=\t0\n"};
       },
       text::kNoHandshake, repeated(24, 500)},
      {"old tunnel outlasts its removal, then no handshake",
       [&](ScriptedSystem& s) {
         s.interface = true;
         s.answers[kRoot + " down"] = keeps_tunnel;
         s.answers[kPkexecRoot + " down"] = keeps_tunnel;
         s.answers[kRoot + " handshakes"] = {.output = "peer=\t0\n"};
         s.answers[kPkexecRoot + " handshakes"] = {.output = "peer=\t0\n"};
       },
       text::kNoHandshake, joined(repeated(16, 250), repeated(24, 500))},
      {"no internet", [&](ScriptedSystem& s) { s.answers[ping1] = {.code = 1}; }, text::kNoInternet,
       std::vector<long long>{900, 400, 400, 400}},
      {"no internet, tunnel slow to go",
       [&](ScriptedSystem& s) {
         s.answers[ping1] = {.code = 1};
         s.answers[kRoot + " down"] = keeps_tunnel;
         s.answers[kPkexecRoot + " down"] = keeps_tunnel;
       },
       text::kNoInternet, joined({900, 400, 400, 400}, repeated(20, 250))},
      {"service stopped after the checks",
       [&](ScriptedSystem& s) { s.answers[ping1] = {.interface_after = std::optional<bool>{false}}; },
       text::kServiceStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    c.script(scripted());
    const auto answer = harness_.call("vpn_connect");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, status_json(answered_failure(c.error)));
    EXPECT_EQ(saved(), saved_failure(c.error));
    EXPECT_EQ(session_requests("DELETE").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(vpn_dir() / "TARNIVElkos.conf")) << "no clear private key left behind";
    if (c.pauses) {
      EXPECT_EQ(clock_->pauses, *c.pauses);
    }
    if (c.error == text::kNoWireguard) {
      EXPECT_FALSE(computer_->ran(kRoot + " up"));
    }
  }
}

TEST_F(VpnCommandsTest, SessionFailuresLeaveTheTunnelAlone) {
  const std::string key = server().post("vpn/session").at("answer").at("server_public_key");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // An answered record with this error, or (reject) a failed command with this message.
    std::string error;
    bool rejected = false;
    size_t deletes = 0;
  };
  const std::vector<Case> cases = {
      {"server error", [] { fail_next("/api/v1/vpn/session", {{"status", 500}}); },
       fmt::format(fmt::runtime(text::kNoServer), "api error (500): injected failure")},
      {"not signed in", [this] { api_->clear_tokens(); }, fmt::format(fmt::runtime(text::kNoServer), "not authenticated")},
      {"token expired, renewal refused",
       [this] {
         server().post("tokens/lifetime", {{"refresh_seconds", 0}});
         sign_in(*api_);
         server().post("tokens/expire", nlohmann::json::object());
       },
       fmt::format(fmt::runtime(text::kNoServer), "not authenticated")},
      {"no address", [&] { server().post("vpn/session", {{"answer", {{"server_public_key", key}, {"endpoint", "127.0.0.1:1"}}}}); },
       "vpn session missing address", true, 1},
      {"not an object", [] { server().post("vpn/session", {{"answer", {1, 2}}}); }, "vpn session missing address", true, 1},
      {"nulls", [] { server().post("vpn/session", {{"answer", {{"address", nullptr}, {"endpoint", nullptr}}}}); },
       "vpn session missing address", true, 1},
      {"wrong types", [] { server().post("vpn/session", {{"answer", {{"address", 10}, {"server_public_key", true}}}}); },
       "vpn session missing address", true, 1},
      {"huge value",
       [&] {
         server().post("vpn/session",
                       {{"answer", {{"address", std::string(100000, '1')}, {"server_public_key", key}, {"endpoint", "127.0.0.1:1"}}}});
       },
       "vpn session invalid address", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    scripted().interface = std::nullopt;
    c.arrange();
    const auto answer = harness_.call("vpn_connect");
    EXPECT_EQ(answer.ok, !c.rejected) << answer.value;
    if (c.rejected) {
      EXPECT_EQ(answer.value.at("message"), c.error);
    } else {
      EXPECT_EQ(answer.value, status_json(saved_failure(c.error)));
    }
    EXPECT_EQ(saved(), saved_failure(c.error)) << "never left connecting";
    EXPECT_EQ(session_requests("DELETE").size(), c.deletes);
    EXPECT_FALSE(computer_->ran(kRoot + " up"));
  }
}

}  // namespace
}  // namespace korvallin::testing
