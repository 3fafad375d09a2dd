// The VPN commands on a scripted computer and a virtual clock, against the fake server.
#pragma once

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "commands/diagnostics/commands_fixture.hpp"
#include "commands/vpn.hpp"
#include "commands/vpn_texts.hpp"
#include "core/api/server_fixture.hpp"
#include "core/vpn/scripted_system.hpp"
#include "core/vpn/vpn_status.hpp"

namespace korvallin::testing {

using vpn::testing::kPkexecRoot;
using vpn::testing::kRoot;
using vpn::testing::ScriptedSystem;
// A scripted program's answer (Answer is a command's).
using ProgramAnswer = vpn::testing::Answer;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The scripted computer, with a hook the tests use to act in the middle of a command.
class ScriptedComputer final : public vpn::VpnSystem {
 public:
  Result<ProgramExit> run(const ProgramRun& run) override {
    if (before_run) before_run(run.program.string() + (run.args.empty() ? "" : " " + run.args.front()));
    return scripted.run(run);
  }
  bool is_regular_file(const std::filesystem::path& path) override { return scripted.is_regular_file(path); }
  std::optional<bool> interface_up(std::string_view name) override { return scripted.interface_up(name); }
  std::optional<std::string> read_text(const std::filesystem::path& path) override { return scripted.read_text(path); }
  void sleep_for(milliseconds wait) override { scripted.sleep_for(wait); }

  bool ran(const std::string& argv) const {
    const auto all = scripted.argvs();
    return std::find(all.begin(), all.end(), argv) != all.end();
  }

  ScriptedSystem scripted;
  // Program and first argument.
  std::function<void(const std::string&)> before_run;
};

// The commands' pauses move the scripted computer's clock; `hold_next` makes the next pause really
// wait (up to 5 s) until a stop request interrupts it, so a command sent meanwhile is sure to arrive.
class VirtualClock final : public commands::VpnClock {
 public:
  explicit VirtualClock(ScriptedSystem& system) : system_(system) {}

  boost::asio::awaitable<void> pause(milliseconds wait) override {
    pauses.push_back(wait.count());
    system_.sleep_for(wait);
    if (hold_next && !interrupted_) {
      hold_next = false;
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 5s);
      held_ = &timer;
      (void)co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
      held_ = nullptr;
    }
  }
  void interrupt() override {
    interrupted_ = true;
    if (held_ != nullptr) held_->cancel();
  }

  void reset() {
    pauses.clear();
    hold_next = false;
    interrupted_ = false;
  }

  std::vector<long long> pauses;
  bool hold_next = false;

 private:
  ScriptedSystem& system_;
  boost::asio::steady_timer* held_ = nullptr;
  bool interrupted_ = false;
};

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
