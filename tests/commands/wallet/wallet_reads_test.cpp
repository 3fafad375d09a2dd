// The balance snapshot and the history through the host's real setup, against the fake
// server's chain stand-ins, with the wallet restored from a fixed phrase.
#include <gtest/gtest.h>

#include "wallet/wallet_chain_host.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

using WalletReadsTest = WalletChainHostTest;

TEST_F(WalletReadsTest, EveryBalanceReadSumsBeforeTheCut) {
  server().post("chains/seed",
                {{"ton",
                  {{kV4, {{"balance", "1500000000"}, {"state", "active"}, {"usdt", {{"wallet", "0:" + std::string(64, '4')}, {"balance", "0"}}}}},
                   {kV5, {{"balance", "250000000"}, {"state", "active"}, {"usdt", {{"wallet", "0:" + std::string(64, '5')}, {"balance", "1"}}}}}}},
                 {"tron", {{kTron, {{"balance", 1500000}, {"trc20", "9999"}}}}}});
  const auto lines_before = log_lines().size();
  EXPECT_EQ(ok("wallet_get_balance"),
            json::parse(R"({"total":"0.01","tonNative":"1.75","trxNative":"1.50","ton":"0.00","tonUsdtReceive":"0.00",)"
                        R"("tonUsdtLegacy":"0.00","trc":"0.00"})"));
  EXPECT_EQ(log_lines().size(), lines_before);
  EXPECT_EQ(server().requests("/chains/ton/v2").size(), 0u) << "the indexer answered the TON coins";
  EXPECT_EQ(server().requests("/chains/ton/v3/runGetMethod").size(), 1u) << "only the legacy zero is confirmed";
  const auto trc20 = server().requests("/chains/tron/wallet/triggerconstantcontract");
  ASSERT_EQ(trc20.size(), 1u);
  EXPECT_EQ(trc20[0]["body"]["owner_address"], kTron);
  EXPECT_EQ(trc20[0]["headers"]["tron-pro-api-key"], "[redacted]");
}

TEST_F(WalletReadsTest, FailedReadsAreNamedAndLogged) {
  server().post("chains/seed", {{"ton", {{kV4, {{"balance", "1500000000"}, {"usdt", {{"wallet", "0:" + std::string(64, '4')}, {"balance", "1"}}}}},
                                          {kV5, {{"balance", "250000000"}, {"usdt", {{"wallet", "0:" + std::string(64, '5')}, {"balance", "1"}}}}}}}});
  // The TON native read of one wallet (v4, read first) failing on both services names TON and
  // leaves that share out; the other wallet's share is still shown.
  server().post("fail", {{"path", "/chains/tonapi/v2/accounts/*"}, {"persist", true}, {"status", 500}, {"body", "oops"}});
  server().post("fail", {{"path", "/chains/ton/v2/getAddressBalance"}, {"count", 4}, {"status", 502}, {"body", "<html>502</html>"}});
  server().post("fail", {{"path", "/chains/tron/wallet/getaccount"}, {"count", 4}, {"mode", "drop"}});
  const json snapshot = ok("wallet_get_balance");
  EXPECT_EQ(snapshot["warning"], "Часть активов временно недоступна (TON, TRX). Показаны остальные значения.");
  EXPECT_EQ(snapshot["tonNative"], "0.25");
  const auto lines = log_lines();
  const auto count = [&](const std::string& start) {
    return std::ranges::count_if(lines, [&](const std::string& l) { return l.starts_with(start); });
  };
  EXPECT_EQ(count("WARN  balance: tonapi native failed, falling back: network/rpc error: TonAPI 500 Internal Server Error: oops"), 2);
  EXPECT_EQ(count("WARN  balance: TON native fetch failed: network/rpc error: serialization error: "), 1);
  EXPECT_EQ(count("WARN  balance: TRON native fetch failed: network/rpc error: network error: "), 1);
  EXPECT_EQ(count("ERROR"), 0);

  server().post("fail", {{"path", "/chains/*"}, {"persist", true}, {"status", 503}, {"body", "<html>down</html>"}});
  const json all = ok("wallet_get_balance");
  EXPECT_EQ(all["warning"], "Не удалось получить активы: проблема с сетью. Потяните для обновления позже.");
  for (const char* key : {"total", "tonNative", "trxNative", "ton", "tonUsdtReceive", "tonUsdtLegacy", "trc"}) {
    EXPECT_TRUE(all[key].is_null()) << key << " in " << all.dump();
  }
  EXPECT_EQ(log_lines().back(), "ERROR balance: all wallet asset fetches failed; showing zeroed snapshot");
}

TEST_F(WalletReadsTest, AFailedUsdtReadIsNamedNeverZero) {
  // The indexer knows the jetton wallet with a zero balance; the on-chain check then fails.
  server().post("chains/seed", {{"ton", {{kV5, {{"balance", "5000000000"}, {"usdt", {{"wallet", "0:" + std::string(64, '5')}, {"balance", "0"}}}}}}}});
  server().post("fail", {{"path", "/chains/ton/v3/runGetMethod"}, {"persist", true}, {"status", 502}, {"body", "<html>502</html>"}});
  const json snapshot = ok("wallet_get_balance");
  EXPECT_EQ(snapshot["warning"], "Часть активов временно недоступна (USDT TON). Показаны остальные значения.");
  EXPECT_EQ(ok("wallet_get_balance")["tonNative"], "5.00");
  const json send = call("wallet_send", {{"network", "ton"}, {"coin", "usdt"}, {"toAddress", "EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF"}, {"amount", "1"}}).value;
  EXPECT_EQ(send.value("kind", ""), "rpc") << send.dump();

  server().control(api::HttpMethod::del, "faults");
  // A jetton wallet the chain does not hold (the get-method's exit code) is an empty one.
  server().post("chains/seed", {{"get_methods", {{{"address", "0:" + std::string(64, '5')}, {"method", "get_wallet_data"},
                                                  {"reply", {{"exit_code", -13}, {"stack", json::array()}}}}}}});
  const json empty = ok("wallet_get_balance");
  EXPECT_FALSE(empty.contains("warning")) << empty.dump();
  EXPECT_EQ(empty["tonUsdtReceive"], "0.00");
}

TEST_F(WalletReadsTest, AFailingTronNodeIsNamedNeverZeroAndSignsNothing) {
  server().post("chains/seed", {{"tron", {{kTron, {{"balance", 2500000}, {"trc20", "7000000"}}}}}});
  const json usdt_send = {{"network", "trc"}, {"coin", "usdt"}, {"toAddress", kPeerTron}, {"amount", "1"}};
  const json trx_send = {{"network", "trc"}, {"coin", "ton"}, {"toAddress", kPeerTron}, {"amount", "1"}};
  const struct {
    const char* name;
    const char* path;
    json fault;
    const char* labels;
    std::vector<const char*> unread;
  } cases[] = {
      {"503 with a node error", "/chains/tron/*", {{"status", 503}, {"body", {{"Error", "node is syncing"}}}}, "TRX, USDT TRC",
       {"trxNative", "trc"}},
      {"200 without the result word", "/chains/tron/wallet/triggerconstantcontract",
       {{"status", 200}, {"body", {{"result", {{"result", true}}}}}}, "USDT TRC", {"trc"}},
      {"a reverted call beside a word of zeros", "/chains/tron/wallet/triggerconstantcontract",
       {{"status", 200}, {"body", {{"result", {{"code", "REVERT"}}}, {"constant_result", {std::string(64, '0')}}}}},
       "USDT TRC", {"trc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json fault = c.fault;
    fault["path"] = c.path;
    fault["persist"] = true;
    server().post("fail", fault);
    const json snapshot = ok("wallet_get_balance");
    EXPECT_EQ(snapshot["warning"], std::string("Часть активов временно недоступна (") + c.labels + "). Показаны остальные значения.");
    for (const char* key : c.unread) EXPECT_TRUE(snapshot[key].is_null()) << key << " in " << snapshot.dump();
    EXPECT_TRUE(snapshot["tonNative"].is_string()) << "what was read stays: " << snapshot.dump();
    const json refused = call("wallet_send", usdt_send).value;
    EXPECT_EQ(refused.value("kind", ""), "rpc") << refused.dump();
    server().control(api::HttpMethod::del, "faults");
  }
  server().post("fail", {{"path", "/chains/tron/*"}, {"persist", true}, {"status", 500}, {"body", {{"Error", "down"}}}});
  const json refused = call("wallet_send", trx_send).value;
  EXPECT_EQ(refused.value("kind", ""), "rpc") << refused.dump();
  const json chains = server().control(api::HttpMethod::get, "chains");
  EXPECT_TRUE(chains["tron_broadcast"].empty());
  const json relays = server().control(api::HttpMethod::get, "wallet/relay")["relays"];
  for (const json& relay : relays) {
    EXPECT_EQ(relay["payload"], nullptr) << "nothing signed reached the relay: " << relay.dump();
  }

  server().control(api::HttpMethod::del, "faults");
  const json back = ok("wallet_get_balance");
  EXPECT_FALSE(back.contains("warning")) << back.dump();
  EXPECT_EQ(back["trxNative"], "2.50");
  EXPECT_EQ(back["trc"], "7.00");
}

TEST_F(WalletReadsTest, ALockedWalletSendsNothingAndLogsNothing) {
  ASSERT_EQ(ok("wallet_lock"), nullptr);
  const auto lines_before = log_lines();
  for (const char* name : {"wallet_get_balance", "wallet_get_history"}) {
    EXPECT_EQ(error_of(name), "locked") << name;
  }
  EXPECT_TRUE(server().requests("/chains").empty());
  EXPECT_EQ(log_lines(), lines_before);
}

TEST_F(WalletReadsTest, HistoryMergesNewestFirstAndNamesFailedSources) {
  json ton_transactions = json::array();
  json trc20 = json::array();
  for (int i = 0; i < 20; ++i) {
    ton_transactions.push_back({{"hash", "ton-" + std::to_string(i)}, {"now", 1700000000 + 2 * i},
                                {"in_msg", {{"source", kV4}, {"value", "1000000000"}}}});
    trc20.push_back({{"transaction_id", "trc-" + std::to_string(i)}, {"block_timestamp", (1700000000LL + 2 * i + (i % 2)) * 1000},
                     {"from", kPeerTron}, {"to", kTron}, {"value", "1000000"},
                     {"token_info", {{"address", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"}}}});
  }
  server().post("chains/seed", {{"ton", {{kV5, {{"transactions", ton_transactions},
                                                {"jetton_transfers", {{{"transaction_hash", "old"}, {"transaction_now", 1},
                                                                       {"amount", "5"}, {"source", kV5Raw}, {"destination", "0:" + std::string(64, '1')}}}}}}}},
                                {"tron", {{kTron, {{"trc20_transfers", trc20}}}}}});
  const json history = ok("wallet_get_history");
  ASSERT_EQ(history["items"].size(), 20u);
  EXPECT_FALSE(history.contains("warning"));
  // Equal times keep source order: TON before TRC USDT.
  EXPECT_EQ(history["items"][0]["txHash"], "trc-19");
  EXPECT_EQ(history["items"][1]["txHash"], "ton-19");
  EXPECT_EQ(history["items"][2]["txHash"], "ton-18");
  EXPECT_EQ(history["items"][3]["txHash"], "trc-18");
  EXPECT_EQ(history["items"][19]["txHash"], "trc-10");
  EXPECT_EQ(history["items"][1],
            json::parse(R"({"network":"ton","coin":"ton","direction":"in","amount":"1.00","counterparty":")" + kV4 +
                        R"(","txHash":"ton-19","timestamp":1700000038})"));
  const auto ton_query = server().requests("/chains/ton/v3/transactions");
  ASSERT_EQ(ton_query.size(), 1u);
  EXPECT_EQ(ton_query[0]["query"], "account=EQAcnLL82VsGwF9HuQl-Ugxxhj2Sii1Gq19y9IGgWbYTDzhD&limit=20&sort=desc");

  server().post("fail", {{"path", "/chains/tron/*"}, {"persist", true}, {"status", 429}, {"body", {{"message", "Too Many Requests"}}}});
  server().post("fail", {{"path", "/chains/ton/v3/jetton/transfers"}, {"count", 1}, {"status", 500}, {"body", {{"error", "x"}}}});
  const json partial = ok("wallet_get_history");
  EXPECT_EQ(partial["warning"], "Не удалось загрузить часть истории (TON USDT, TRC, TRC USDT)");
  EXPECT_EQ(partial["items"].size(), 20u);
  EXPECT_EQ(partial["items"][19]["txHash"], "ton-0");
  const auto lines = log_lines();
  EXPECT_NE(std::ranges::find(lines, R"(WARN  history: TON USDT fetch failed: network/rpc error: toncenter HTTP 500: {"error":"x"})"),
            lines.end());
}

}  // namespace
}  // namespace korvallin::testing
