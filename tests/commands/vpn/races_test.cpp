#include "vpn_fixture.hpp"

namespace korvallin::testing {
namespace {

namespace text = vpn::vpn_text;

const vpn::VpnStatus kDisconnected{.region = "Netherlands", .city = "Amsterdam", .server = "TARNIVElkos NL-1"};

// A second command sent while the connect runs the program named here (program and first argument).
struct Moment {
  const char* name;
  std::string argv;
  bool tunnel_before = false;
};

class VpnRaceTest : public VpnCommandsTest {
 protected:
  // Sends `command` the first time `argv` starts; the connect's next pause waits until it arrives.
  std::future<Answer> during(const std::string& argv, const std::string& command) {
    auto promise = std::make_shared<std::promise<std::future<Answer>>>();
    auto sent = promise->get_future();
    computer_->before_run = [this, argv, command, promise, fired = false](const std::string& now) mutable {
      if (fired || now != argv) return;
      fired = true;
      clock_->hold_next = command != "vpn_info";  // only a stop request ends a held pause
      promise->set_value(send(command));
    };
    auto answer = harness_.call("vpn_connect");
    connect_answer_ = answer;
    if (sent.wait_for(0s) != std::future_status::ready) {
      ADD_FAILURE() << argv << " never ran";
      return {};
    }
    return sent.get();
  }

  Answer connect_answer_;
};

TEST_F(VpnRaceTest, DisconnectDuringAnyStepOfAConnectLeavesNoTunnel) {
  const std::vector<Moment> moments = {
      {"old tunnel removal", kRoot + " down", true},
      {"install", kRoot + " up"},
      {"handshake check", kRoot + " handshakes"},
      {"internet check", "/usr/bin/ping -n"},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.name);
    fresh();
    if (m.tunnel_before) scripted().interface = true;
    auto disconnect = during(m.argv, "vpn_disconnect");
    if (!disconnect.valid()) continue;
    const auto disconnected = wait(disconnect);
    ASSERT_TRUE(disconnected.ok) << disconnected.value;
    ASSERT_TRUE(connect_answer_.ok) << connect_answer_.value;
    // The connect stops at its next step or pause, or finished just before the disconnect's turn.
    if (connect_answer_.value.at("connected") == false) {
      EXPECT_EQ(connect_answer_.value.at("error"), text::kCancelled);
    }
    EXPECT_EQ(scripted().interface, std::nullopt);
    EXPECT_EQ(saved(), kDisconnected);
    EXPECT_EQ(disconnected.value, status_json(kDisconnected));
  }
}

TEST_F(VpnRaceTest, StopsAtItsNextPause) {
  auto disconnect = during(kRoot + " handshakes", "vpn_disconnect");
  ASSERT_TRUE(disconnect.valid());
  (void)wait(disconnect);
  EXPECT_EQ(connect_answer_.value.at("error"), text::kCancelled);
  EXPECT_EQ(clock_->pauses, (std::vector<long long>{900})) << "no internet check after the stop";
  EXPECT_FALSE(computer_->ran("/usr/bin/ping -n -c 1 -W 2 127.0.0.1"));
  EXPECT_EQ(session_requests("DELETE").size(), 2u) << "the stopped connect's and the disconnect's";
}

TEST_F(VpnRaceTest, NewConnectStopsTheRunningOne) {
  auto second = during(kRoot + " handshakes", "vpn_connect");
  ASSERT_TRUE(second.valid());
  const auto newer = wait(second);
  EXPECT_EQ(connect_answer_.value.at("error"), text::kCancelled);
  ASSERT_TRUE(newer.ok) << newer.value;
  EXPECT_EQ(newer.value.at("connected"), true);
  EXPECT_TRUE(saved().connected);
  EXPECT_EQ(scripted().interface, true);
}

TEST_F(VpnRaceTest, InfoDuringAConnectLeavesItAlone) {
  auto info = during(kRoot + " up", "vpn_info");
  ASSERT_TRUE(info.valid());
  const auto answered = wait(info);
  ASSERT_TRUE(answered.ok) << answered.value;
  EXPECT_EQ(connect_answer_.value.at("connected"), true);
  EXPECT_TRUE(saved().connected);
  EXPECT_EQ(scripted().interface, true);
  const auto argvs = scripted().argvs();
  EXPECT_EQ(std::find(std::find(argvs.begin(), argvs.end(), kRoot + " up"), argvs.end(), kRoot + " down"), argvs.end())
      << "nothing removed after the install";
}

}  // namespace
}  // namespace korvallin::testing
