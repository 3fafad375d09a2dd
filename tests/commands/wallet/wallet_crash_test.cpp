// korvallin-cli killed with SIGKILL at random points of creating and of unlocking a wallet, again
// and again: afterwards the account has no wallet or one that unlocks, never a broken one.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "command_host.hpp"
#include "shell/desktop_harness.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class WalletCrashTest : public CommandHostTest {
 protected:
  // Runs `command` in korvallin-cli on this test's data directory and kills it after a random
  // pause (it may have ended by then).
  void run_and_kill(const std::string& command, const json& args) {
    handler_ = nullptr;  // the in-process host lets go of the files first
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Child child({KORVALLIN_CLI, "--data-dir", data_dir().string(), command, args.dump()}, {}, quiet);
    ::close(quiet);
    ASSERT_TRUE(child.started());
    std::this_thread::sleep_for(std::chrono::microseconds(pause_(random_)));
    ::kill(child.pid(), SIGKILL);
    EXPECT_TRUE(child.wait(30s).has_value());
    restart();
  }

  std::mt19937 random_{std::random_device{}()};
  std::uniform_int_distribution<int> pause_{0, 400'000};
};

TEST_F(WalletCrashTest, AKilledCreateLeavesNoWalletOrOneThatUnlocks) {
  login();
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    run_and_kill("wallet_create", {{"mode", "standard"}});
    const json status = ok("wallet_status");
    if (status["exists"] == true) {
      EXPECT_EQ(ok("wallet_unlock"), nullptr);
      EXPECT_EQ(ok("wallet_acknowledge_transfer"), nullptr);
    }
  }
}

TEST_F(WalletCrashTest, AKilledUnlockLeavesAWalletThatUnlocks) {
  login();
  ASSERT_EQ(ok("wallet_create", {{"mode", "standard"}}), nullptr);
  const json address = ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}});
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    run_and_kill("wallet_unlock", json::object());
    EXPECT_EQ(ok("wallet_unlock"), nullptr);
    EXPECT_EQ(ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}}), address);
  }
}

}  // namespace
}  // namespace korvallin::testing
