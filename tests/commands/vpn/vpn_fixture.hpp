// The VPN commands on a scripted computer and a virtual clock, against the fake server.
#pragma once

#include <future>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "commands/diagnostics/commands_fixture.hpp"
#include "commands/vpn.hpp"
#include "core/api/server_fixture.hpp"
#include "core/vpn/vpn_status.hpp"
#include "core/vpn/vpn_texts.hpp"
#include "scripted_vpn.hpp"

namespace korvallin::testing {

inline const std::string kWorkingHandshake = "peer=\t1766000000\n";

class VpnCommandsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    api_ = make_client();
    sign_in(*api_);
    script_working_tunnel();
    commands::register_vpn(harness_.dispatcher(), *api_,
                           {.data_dir = vpn_dir(), .platform = computer_, .clock = clock_});
  }

  // The client's loop threads finish what they were doing (a completion posted to the VPN
  // thread) before the VPN thread's loop is destroyed, as the host stops its runtime first.
  void TearDown() override {
    constexpr int kClientLoopThreads = 2;
    std::latch all(kClientLoopThreads);
    std::vector<std::future<void>> passed;
    for (int i = 0; i < kClientLoopThreads; ++i) {
      auto promise = std::make_shared<std::promise<void>>();
      passed.push_back(promise->get_future());
      boost::asio::post(loop_.executor(), [&all, promise] {
        all.arrive_and_wait();
        promise->set_value();
      });
    }
    for (auto& one : passed) one.get();
  }

  // For a table of cases in one test: the server, the computer, the clock and the files anew.
  void fresh() {
    server().reset();
    server().seed_users(nlohmann::json::array({kAnn}));
    sign_in(*api_);
    computer_->scripted = ScriptedSystem{};
    computer_->before_run = nullptr;
    clock_->reset();
    fs::remove_all(vpn_dir());
    script_working_tunnel();
  }

  // The tunnel comes up with the plain install, answers its handshake and goes with "down".
  void script_working_tunnel() {
    auto& s = computer_->scripted;
    s.answers[kRoot + " up"] = {.interface_after = std::optional<bool>{true}};
    s.answers[kRoot + " down"] = {.interface_after = std::optional<bool>{}};
    s.answers[kPkexecRoot + " down"] = {.interface_after = std::optional<bool>{}};
    s.answers[kRoot + " handshakes"] = {.output = kWorkingHandshake};
  }

  ScriptedSystem& scripted() { return computer_->scripted; }

  // The VPN's files apart from the token store, so a test can spoil them alone.
  fs::path vpn_dir() const { return dir_.path() / "vpn"; }
  vpn::VpnStatus saved() const { return vpn::load_vpn_status(vpn_dir()); }

  static std::vector<nlohmann::json> session_requests(const char* method) {
    std::vector<nlohmann::json> out;
    for (auto& r : server().requests("/api/v1/vpn/session")) {
      if (r.at("method") == method) out.push_back(r);
    }
    return out;
  }

  // Sends a command without waiting; the future gives its answer.
  std::future<Answer> send(const std::string& name) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    shell::Invocation inv(name, nlohmann::json::object(), [promise](bool ok, std::string text) {
      promise->set_value({ok, nlohmann::json::parse(text)});
    });
    EXPECT_TRUE(harness_.dispatcher().dispatch(inv));
    return future;
  }

  static Answer wait(std::future<Answer>& answer) {
    if (answer.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "not answered";
      return {};
    }
    return answer.get();
  }

  // Probes never leave the machine: a closed loopback port unless a test names its own.
  ScopedEnv probes_{"KORVALLIN_VPN_PROBE_HOSTS", "127.0.0.1:1,127.0.0.1:1,127.0.0.1:1"};
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<ScriptedComputer> computer_ = std::make_shared<ScriptedComputer>();
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(computer_->scripted);
  CommandHarness harness_;
};

inline nlohmann::json status_json(const vpn::VpnStatus& status) {
  return nlohmann::json::parse(vpn::vpn_status_to_json(status).dump());
}

}  // namespace korvallin::testing
