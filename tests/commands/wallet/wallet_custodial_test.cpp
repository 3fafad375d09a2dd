// The custodial wallet and the public availability through the host's real setup: the bodies
// sent, the strict reading of the server's replies and the error kinds the page sees.
#include <gtest/gtest.h>

#include "command_host.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

class WalletCustodialTest : public CommandHostTest {
 protected:
  // The next reply of `path` is `body`.
  static void next_reply(const char* path, const json& body) { fail_next(path, {{"status", 200}, {"body", body}}); }
  json last_body(const std::string& path) { return server().requests("/api/v1" + path).back()["body"]; }
};

TEST_F(WalletCustodialTest, ServerWalletCommandsNeedASessionAndSendNothing) {
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"wallet_custodial_status", json::object()},
           {"wallet_custodial_deposit_intent", {{"asset", "a"}, {"network", "n"}, {"amount", "1"}, {"amountUsd", "1"}}},
           {"wallet_put_availability", {{"hasWallet", false}}},
           {"wallet_get_peer_availability", {{"userId", "u1"}}},
           {"wallet_backup_upload", {{"password", "12345678"}}},
           {"wallet_backup_status", json::object()},
           {"wallet_backup_restore", {{"password", "12345678"}}},
           {"wallet_backup_register_seed_verifier", {{"mnemonic", "a b c"}}},
           {"wallet_backup_open_challenge", json::object()},
           {"wallet_backup_enable_code", {{"challengeId", "c"}, {"answers", json::array()}, {"password", "12345678"}}},
           {"wallet_backup_disable_code", {{"challengeId", "c"}, {"answers", json::array()}}},
           {"wallet_backup_code_status", json::object()}}) {
    EXPECT_EQ(error_of(name, args), "unauthenticated") << name;
  }
  EXPECT_TRUE(server().requests("/api/v1/wallet").empty());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "wallet"));
}

TEST_F(WalletCustodialTest, CustodialRepliesAreReadStrictly) {
  login();
  const json status = ok("wallet_custodial_status");
  EXPECT_EQ(status["enabled"], true);
  ASSERT_EQ(status["balances"].size(), 2u);

  const json balance = {{"asset", "USDT"}, {"network", "ton"}, {"balance", "1.50"}, {"balanceMinor", 150}, {"x", 1}};
  const json full = {{"extra", true},  {"enabled", false}, {"depositLimitUsd", "10"}, {"depositUsedUsd", "1"},
                     {"depositRemainUsd", "9"}, {"balances", {balance}}};
  next_reply("/wallet/custodial", full);
  EXPECT_EQ(ok("wallet_custodial_status"),
            json::parse(R"({"enabled":false,"depositLimitUsd":"10","depositUsedUsd":"1","depositRemainUsd":"9",)"
                        R"("balances":[{"asset":"USDT","network":"ton","balance":"1.50","balanceMinor":150}]})"));
  json empty = full;
  empty["balances"] = json::array();
  next_reply("/wallet/custodial", empty);
  EXPECT_EQ(ok("wallet_custodial_status")["balances"], json::array());

  json no_balances = full;
  no_balances.erase("balances");
  json fraction = full;
  fraction["balances"][0]["balanceMinor"] = 12.5;
  json too_big = full;
  too_big["balances"][0]["balanceMinor"] = 9223372036854775808ull;
  json number_text = full;
  number_text["depositLimitUsd"] = 10;
  for (const json& reply : {no_balances, fraction, too_big, number_text, json(42), json::array()}) {
    next_reply("/wallet/custodial", reply);
    EXPECT_TRUE(error_of("wallet_custodial_status").starts_with("other ")) << reply.dump();
  }
}

TEST_F(WalletCustodialTest, DepositIntentSendsTheArgumentsAsGiven) {
  login();
  const json args = {{"asset", "USDT"}, {"network", "trc"}, {"amount", "12.345"}, {"amountUsd", "12.35"}};
  const json intent = ok("wallet_custodial_deposit_intent", args);
  EXPECT_EQ(last_body("/wallet/custodial/deposit-intents"), args);
  EXPECT_EQ(intent["amount"], "12.345");
  EXPECT_EQ(intent["status"], "pending");
  EXPECT_EQ(intent.size(), 8u);

  json partial = intent;
  partial.erase("createdAt");
  next_reply("/wallet/custodial/deposit-intents", partial);
  EXPECT_EQ(error_of("wallet_custodial_deposit_intent", args), "other missing field `createdAt`");
  EXPECT_FALSE(call("wallet_custodial_deposit_intent", {{"asset", "USDT"}}).ok);
}

TEST_F(WalletCustodialTest, AvailabilityKeepsEveryKeyAndOneSegment) {
  login();
  const json mine = ok("wallet_put_availability", {{"hasWallet", false}});
  EXPECT_EQ(last_body("/wallet/availability").dump(),
            R"({"hasWallet":false,"tonAddress":null,"usdtTonAddress":null,"usdtTrcAddress":null})");
  EXPECT_EQ(mine["hasWallet"], false);
  EXPECT_FALSE(mine.contains("tonAddress")) << "absent addresses are left out of the answer";
  EXPECT_TRUE(mine["updatedAt"].is_string());

  json published = ok("wallet_put_availability", {{"hasWallet", true}, {"tonAddress", "UQ1"}, {"usdtTrcAddress", nullptr}});
  EXPECT_TRUE(published["updatedAt"].is_string());
  published.erase("updatedAt");
  EXPECT_EQ(published, (json{{"hasWallet", true}, {"tonAddress", "UQ1"}}));

  next_reply("/wallet/availability", {{"tonAddress", "UQ1"}});
  EXPECT_EQ(error_of("wallet_put_availability", {{"hasWallet", true}}), "serialization");

  const std::string me = ok("get_me").value("id", "");
  const json peer = ok("wallet_get_peer_availability", {{"userId", me}});
  EXPECT_EQ(peer["tonAddress"], "UQ1");
  EXPECT_EQ(error_of("wallet_get_peer_availability", {{"userId", "a/b?c"}}), "api 404 not_found");
  EXPECT_EQ(server().requests("/api/v1/users").back()["path"], "/api/v1/users/a%2Fb%3Fc/wallet-availability");
}

}  // namespace
}  // namespace korvallin::testing
