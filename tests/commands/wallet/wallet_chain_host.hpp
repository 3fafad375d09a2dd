// The host's real setup against the fake server's chain stand-ins, signed in, with the wallet
// restored from a fixed phrase (the demo phrase) and the wallet log readable line by line.
#pragma once

#include <list>
#include <regex>

#include <gtest/gtest.h>

#include "command_host.hpp"

namespace korvallin::testing {

inline const std::string kPhrase = "pass artist pottery enable foil fatigue pencil crystal produce grace hill gadget";
inline const std::string kV4 = "EQCbsbC2I_QcFg0pxLPM8GRxlCsDWJqCbhZXokKUy04nRKZq";
inline const std::string kV5 = "UQAcnLL82VsGwF9HuQl-Ugxxhj2Sii1Gq19y9IGgWbYTD2WG";
inline const std::string kV5Raw = "0:1c9cb2fcd95b06c05f47b9097e520c71863d928a2d46ab5f72f481a059b6130f";
inline const std::string kTron = "TACe5su5CBnhMUsUfPtf2D6qiSTy6EoMGj";
inline const std::string kPeerTron = "TMQjoFRWsXC2bhakby1ZPL5fEpaafEzUbx";

class WalletChainHostTest : public CommandHostTest {
 protected:
  void SetUp() override {
    CommandHostTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    const std::string chains = server().url() + "/chains";
    env_.emplace_back("KORVALLIN_TON_API_V2", chains + "/ton/v2");
    env_.emplace_back("KORVALLIN_TON_API_V3", chains + "/ton/v3");
    env_.emplace_back("KORVALLIN_TON_API_KEY", std::nullopt);
    env_.emplace_back("KORVALLIN_TONAPI_BASE", chains + "/tonapi/");
    env_.emplace_back("KORVALLIN_TONAPI_KEY", "idx-key");
    env_.emplace_back("KORVALLIN_TRON_API", chains + "/tron");
    env_.emplace_back("KORVALLIN_TRON_API_KEY", "tron-key");
    server().post("chains/seed", {{"tonapi_key", "idx-key"}});
    login();
    ASSERT_EQ(ok("wallet_restore", {{"mode", "standard"}, {"mnemonic", kPhrase}}), nullptr);
    server().control(api::HttpMethod::del, "requests");
  }

  // The wallet log's lines from `from` on, without their times.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    for (const auto& dir : std::filesystem::directory_iterator(data_dir() / "wallet" / "accounts")) {
      std::istringstream text(read_bytes(dir.path() / "diagnostics" / "wallet.log"));
      for (std::string line; std::getline(text, line);) lines.push_back(std::regex_replace(line, std::regex(R"(^\[\d+\] )"), ""));
    }
    return lines;
  }

  std::list<ScopedEnv> env_;
};

}  // namespace korvallin::testing
