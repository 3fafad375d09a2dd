// A scripted computer and a virtual clock for the VPN commands (tests and benchmarks).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/vpn/scripted_system.hpp"
#include "core/vpn/vpn_worker.hpp"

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
class VirtualClock final : public vpn::VpnClock {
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

}  // namespace korvallin::testing
