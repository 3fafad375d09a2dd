// Sending through the host's real setup against the fake server: the relay road with transfers
// the chain stand-ins verify and accept, the direct road for native coins the relay declines,
// the anti-fraud gate, the quotes, two sends of one account at once and a lying TRON node.
#include <future>
#include <set>

#include <gtest/gtest.h>

#include "core/encoding/hex.hpp"
#include "wallet/wallet_chain_host.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

const std::string kPeerTon = "EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF";
const std::string kPeerTonRaw = "0:ca6e321c7cce9ecedf0a8ca2492ec8592494aa5fb5ce0387dff96ef6af982a3e";
const std::string kTonPublicKey = "acc072b6900e5bcc23d6f3fee4c2fcfe9a7ce5e1e8f083e45900e6b6621dd9ae";
const std::string kUsdtWallet = "0:" + std::string(64, '5');

class WalletSendTest : public WalletChainHostTest {
 protected:
  void SetUp() override {
    WalletChainHostTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    env_.emplace_back("KORVALLIN_SUPPORT_CONTACT", "  @help_desk ");
    env_.emplace_back("KORVALLIN_TON_FEE_RESERVE", std::nullopt);
    server().post("chains/seed", {{"ton", {{kV5, {{"balance", "5000000000"}, {"usdt", {{"wallet", kUsdtWallet}, {"balance", "7000000"}}}}}}},
                                  {"tron", {{kTron, {{"balance", 9000000}, {"trc20", "5000000"}}}}}});
  }

  static json send_args(std::string network, std::string coin, std::string to, std::string amount) {
    return {{"network", network}, {"coin", coin}, {"toAddress", to}, {"amount", amount}};
  }

  json chains() { return server().control(api::HttpMethod::get, "chains"); }
  json relays() { return server().control(api::HttpMethod::get, "wallet/relay"); }
  // The relay transfers by value, so a loop over them outlives no temporary.
  json relay_transfers() { return relays()["relays"]; }

  // "kind message" of a failed answer.
  std::string failure(const std::string& name, const json& payload) {
    auto answer = call(name, payload);
    EXPECT_FALSE(answer.ok) << answer.value.dump();
    if (answer.value.value("kind", "") == "api") return "api " + std::to_string(answer.value.value("status", 0)) + " " + answer.value.value("code", "");
    return answer.value.value("kind", "") + " " + answer.value.value("message", "");
  }

  void decline_relay() {
    server().post("fail", {{"path", "/wallet/relay/prepare"}, {"persist", true}, {"status", 503},
                           {"body", {{"error", {{"code", "relay_unavailable"}, {"message", "down"}}}}}});
  }
};

TEST_F(WalletSendTest, EachRecipeGivesATransferTheChainsAcceptThroughTheRelay) {
  // TON from the undeployed wallet with a comment filling one cell, then again once deployed.
  const std::string memo = " " + std::string(120, 'm') + "\xc3\xa9";  // 123 bytes, leading blank kept
  json args = send_args("ton", "ton", kPeerTon, "1,5");
  args["memo"] = memo;
  const json first = ok("wallet_send", args);
  args["memo"] = "   ";
  args["amount"] = ".25";
  const json second = ok("wallet_send", args);
  json usdt = send_args("ton", "usdt", kPeerTon, "2.5");
  usdt["memo"] = "for lunch";
  ok("wallet_send", usdt);
  const json ton_log = chains();
  const json& sent = ton_log["ton_sent"];
  ASSERT_EQ(sent.size(), 3u) << ton_log.dump();
  EXPECT_EQ(first["txHash"], sent[0]["hash"]);
  EXPECT_EQ(second["txHash"], sent[1]["hash"]);
  EXPECT_EQ(sent[0]["deployed"], false);
  EXPECT_EQ(sent[0]["seqno"], 0);
  EXPECT_EQ(sent[0]["messages"], json::parse(R"([{"mode":3,"to":")" + kPeerTonRaw + R"(","value":"1500000000","bounce":true,"comment":")" +
                                             json(memo).get<std::string>() + R"("}])"));
  EXPECT_EQ(sent[1]["deployed"], true);
  EXPECT_EQ(sent[1]["seqno"], 1);
  EXPECT_EQ(sent[1]["messages"][0]["value"], "250000000");
  EXPECT_EQ(sent[1]["messages"][0]["comment"], nullptr) << "a blank memo sends no comment";
  EXPECT_EQ(sent[2]["messages"][0]["to"], kUsdtWallet);
  EXPECT_EQ(sent[2]["messages"][0]["value"], "50000000");
  EXPECT_EQ(sent[2]["messages"][0]["jetton"], json::parse(R"({"amount":"2500000","destination":")" + kPeerTonRaw +
                                                          R"(","forwardAmount":"1","comment":"for lunch"})"));
  EXPECT_EQ(ton_log["ton"][kV5Raw]["usdt"]["balance"], "4500000");

  ok("wallet_send", send_args("trc", "ton", kPeerTron, "1.25"));
  ok("wallet_send", send_args("trc", "usdt", kPeerTron, "3"));
  const json tron_log = chains();
  ASSERT_EQ(tron_log["tron_broadcast"].size(), 2u);
  EXPECT_EQ(tron_log["tron_broadcast"][0]["amount"], "1250000");
  EXPECT_EQ(tron_log["tron_broadcast"][1]["kind"], "trc20");
  EXPECT_EQ(tron_log["tron_broadcast"][1]["to"], kPeerTron);
  EXPECT_EQ(tron_log["tron"][kTron]["trc20"], "2000000");
  const auto trigger = server().requests("/chains/tron/wallet/triggersmartcontract");
  ASSERT_EQ(trigger.size(), 1u);
  EXPECT_EQ(trigger[0]["body"]["parameter"], std::string(24, '0') + "7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d" +
                                                 std::string(58, '0') + "2dc6c0");
  EXPECT_EQ(trigger[0]["body"]["fee_limit"], 100000000);

  // The reports carry the arguments as given: "ton" for TRX.
  const json reports = relays()["reports"];
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[3]["network"], "trc");
  EXPECT_EQ(reports[3]["coin"], "ton");
  EXPECT_EQ(reports[3]["amount"], "1.25");
  EXPECT_EQ(reports[3]["txHash"], tron_log["tron_broadcast"][0]["txID"]);
  EXPECT_TRUE(reports[3]["deviceId"].is_string());
}

// The answer to a transfer that went out got lost on its way back: the send is answered with the
// hash of its one broadcast and reported once, so nothing invites the user to pay again.
TEST_F(WalletSendTest, ALostAnswerIsAnsweredWithTheHashOfTheOneBroadcast) {
  const struct {
    const char* name;
    json fault;  // on "/wallet/relay/*"; the prepare passes
  } forms[] = {
      {"the submit answered 502 after the relay acted", {{"method", "POST"}, {"skip", 1}, {"after", true}, {"status", 502}}},
      {"one failed poll", {{"method", "GET"}, {"status", 504}}},
      {"the connection dropped after the submit", {{"method", "POST"}, {"skip", 1}, {"after", true}, {"mode", "drop"}}},
  };
  const struct {
    const char* network;
    const char* coin;
    std::string to;
  } coins[] = {{"trc", "ton", kPeerTron}, {"trc", "usdt", kPeerTron}, {"ton", "ton", kPeerTon}};
  std::vector<std::string> hashes;
  for (const auto& coin : coins) {
    for (const auto& form : forms) {
      SCOPED_TRACE(std::string(coin.network) + "/" + coin.coin + ": " + form.name);
      json fault = form.fault;
      fault["path"] = "/wallet/relay/*";
      server().post("fail", fault);
      const Answer sent = call("wallet_send", send_args(coin.network, coin.coin, coin.to, "1"));
      ASSERT_TRUE(sent.ok) << sent.value.dump();
      hashes.push_back(sent.value["txHash"]);
    }
  }
  const json log = chains();
  std::vector<std::string> broadcast;
  for (const json& tx : log["tron_broadcast"]) broadcast.push_back(tx["txID"]);
  for (const json& message : log["ton_sent"]) broadcast.push_back(message["hash"]);
  EXPECT_EQ(broadcast, hashes) << "one broadcast each, in the order sent";
  EXPECT_EQ(log["tron"][kTron]["trc20"], "2000000");
  const json reports = relays()["reports"];
  std::vector<std::string> reported;
  for (const json& report : reports) reported.push_back(report["txHash"]);
  EXPECT_EQ(reported, hashes);
  const json history = ok("wallet_get_history")["items"];
  std::multiset<std::string> listed;
  for (const json& item : history) listed.insert(item["txHash"]);
  EXPECT_EQ(listed, std::multiset<std::string>(hashes.begin(), hashes.end())) << "the history shows each transfer once";
}

// A first submit lost before the relay acted, then the relay's word that it holds nothing: the
// send answers that refusal once the relay said it, with nothing broadcast and no report.
TEST_F(WalletSendTest, TheRelaysWordThatItHoldsNothingIsAnsweredAtOnce) {
  const struct {
    const char* name;
    json refusal;
  } forms[] = {
      {"a resend the relay does not know", {{"method", "POST"}, {"status", 404}}},
      {"a status poll for a relay id it does not know", {{"method", "GET"}, {"status", 404}}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    server().post("fail", {{"path", "/wallet/relay/*"}, {"method", "POST"}, {"skip", 1}, {"status", 502}});
    json refusal = form.refusal;
    refusal["path"] = "/wallet/relay/*";
    refusal["body"] = {{"error", {{"code", "not_found"}, {"message", "no such relay transfer"}}}};
    server().post("fail", refusal);
    EXPECT_EQ(failure("wallet_send", send_args("trc", "usdt", kPeerTron, "1")), "api 404 not_found");
  }
  EXPECT_TRUE(chains()["tron_broadcast"].empty());
  EXPECT_TRUE(relays()["reports"].empty());
  EXPECT_EQ(ok("wallet_get_balance")["trc"], "5.00");
}

TEST_F(WalletSendTest, NativeCoinsTheRelayDeclinesGoDirectlyUsdtNever) {
  decline_relay();
  server().post("fail", {{"path", "/wallet/antifraud/transfer"}, {"persist", true}, {"status", 500}});
  // 5 TON held: 4.99 plus the 0.01 reserve passes; a balance equal to the amount does not.
  const json ton = ok("wallet_send", send_args("ton", "ton", kPeerTon, "4.99"));
  EXPECT_EQ(chains()["ton_sent"][0]["hash"], ton["txHash"]);
  server().post("chains/seed", {{"ton", {{kV5, {{"balance", "1000000000"}}}}}});
  EXPECT_EQ(failure("wallet_send", send_args("ton", "ton", kPeerTon, "1")), "insufficient_balance insufficient balance");
  const json trx = ok("wallet_send", send_args("trc", "ton", kPeerTron, "9"));
  EXPECT_EQ(failure("wallet_send", send_args("trc", "ton", kPeerTron, "0.000001")), "insufficient_balance insufficient balance");
  for (const char* network : {"ton", "trc"}) {
    EXPECT_EQ(failure("wallet_send", send_args(network, "usdt", network == std::string("ton") ? kPeerTon : kPeerTron, "1")),
              "other Сервис перевода USDT недоступен. Попробуйте позже.");
  }
  const json log = chains();
  EXPECT_EQ(log["ton_sent"].size(), 1u);
  EXPECT_EQ(log["tron_broadcast"].size(), 1u);
  EXPECT_TRUE(server().requests("/chains/tron/wallet/triggersmartcontract").empty());
  EXPECT_EQ(server().requests("/api/v1/wallet/antifraud/transfer").size(), 2u) << "failed reports change nothing";

  std::vector<std::string> sends;
  for (const std::string& line : log_lines()) {
    if (line.contains("send ")) sends.push_back(line);
  }
  EXPECT_EQ(sends, (std::vector<std::string>{
                       "INFO  send ok: network=Ton coin=Native amount=4.99 tx=" + ton["txHash"].get<std::string>(),
                       "WARN  send failed: network=Ton coin=Native amount=1: insufficient balance",
                       "INFO  send ok: network=Trc coin=Native amount=9 tx=" + trx["txHash"].get<std::string>(),
                       "WARN  send failed: network=Trc coin=Native amount=0.000001: insufficient balance",
                   }));
}

TEST_F(WalletSendTest, BadArgumentsFailWithTheirTexts) {
  struct Case {
    json args;
    std::string expected;
  };
  const Case cases[] = {
      {send_args("TON", "ton", kPeerTon, "1"), "internal internal wallet error: unknown network: TON"},
      {send_args("trc", "trx", kPeerTron, "1"), "internal internal wallet error: unknown coin: trx"},
      {send_args("ton", "ton", kV5Raw, "1"), "invalid_address invalid recipient address"},
      {send_args("ton", "ton", " " + kPeerTon, "1"), "invalid_address invalid recipient address"},
      {send_args("trc", "ton", "TMQjoFRWsXC2bhakby1ZPL5fEpaafEzUbX", "1"), "invalid_address invalid recipient address"},
      {send_args("ton", "ton", kPeerTon, "0.0000000001"), "invalid_amount invalid amount"},
      {send_args("trc", "usdt", kPeerTron, "1.0000001"), "invalid_amount invalid amount"},
      {send_args("ton", "ton", kPeerTon, "-1"), "invalid_amount invalid amount"},
      {send_args("ton", "usdt", kPeerTon, "7.000001"), "insufficient_usdt недостаточно USDT"},
      {send_args("trc", "usdt", kPeerTron, "5.000001"), "insufficient_usdt недостаточно USDT"},
      {json::object({{"network", "ton"}, {"coin", "ton"}, {"toAddress", kPeerTon}, {"amount", "1"}, {"memo", std::string(124, 'x')}}),
       "internal internal wallet error: cell exceeds 1023 bits"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure("wallet_send", c.args), c.expected) << c.args.dump();
  EXPECT_TRUE(chains()["ton_sent"].empty());
  EXPECT_TRUE(chains()["tron_broadcast"].empty());
  for (const json& relay : relay_transfers()) EXPECT_EQ(relay["payload"], nullptr) << relay.dump();
}

TEST_F(WalletSendTest, OddNodeRepliesEndInTheirTextsAndNothingIsSentAfterThem) {
  const auto hex = [](std::string_view text) { return encoding::hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())); };
  struct Case {
    const char* coin;
    const char* path;
    json fault;
    std::string expected;
  };
  const Case cases[] = {
      {"ton", "/chains/tron/wallet/createtransaction", {{"status", 200}, {"body", {{"Error", "bad owner"}}}},
       R"(rpc network/rpc error: missing txID in response: {"Error":"bad owner"})"},
      {"ton", "/chains/tron/wallet/broadcasttransaction", {{"status", 200}, {"body", {{"result", false}, {"code", "SIGERROR"}, {"message", hex("bad sig")}}}},
       "rpc network/rpc error: bad sig"},
      {"ton", "/chains/tron/wallet/broadcasttransaction", {{"status", 200}, {"body", json::object()}}, "rpc network/rpc error: broadcast failed"},
      {"ton", "/chains/tron/wallet/broadcasttransaction", {{"status", 502}, {"body", "<html>bad gateway</html>"}},
       "rpc network/rpc error: serialization error: "},
      {"usdt", "/chains/tron/wallet/triggersmartcontract",
       {{"status", 200}, {"body", {{"result", {{"code", "CONTRACT_VALIDATE_ERROR"}, {"message", hex("no energy")}}}}}},
       "rpc network/rpc error: no energy"},
      {"usdt", "/chains/tron/wallet/triggersmartcontract", {{"status", 200}, {"body", {{"result", {{"result", "true"}}}}}},
       "rpc network/rpc error: triggersmartcontract failed"},
  };
  for (const Case& c : cases) {
    if (c.coin == std::string("ton")) decline_relay();
    json fault = c.fault;
    fault["path"] = c.path;
    server().post("fail", fault);
    const std::string failed = failure("wallet_send", send_args("trc", c.coin, kPeerTron, "1"));
    EXPECT_TRUE(failed.starts_with(c.expected)) << c.path << ": " << failed;
    server().control(api::HttpMethod::del, "faults");
  }
  EXPECT_EQ(server().requests("/chains/tron/wallet/broadcasttransaction").size(), 3u) << "one attempt each, never retried";
  EXPECT_TRUE(chains()["tron_broadcast"].empty());
  for (const json& relay : relay_transfers()) EXPECT_EQ(relay["payload"], nullptr) << relay.dump();
  EXPECT_TRUE(relays()["reports"].empty()) << "no send was answered as done";
}

TEST_F(WalletSendTest, TheGateLetsCleanAndConfirmedWalletsThrough) {
  struct Case {
    json verdict;
    std::string expected;  // empty: the send goes on
  };
  const std::string restricted =
      "other Операции вывода временно ограничены: кошелек был отмечен системой безопасности из-за повышенной активности. "
      "Ваши активы остаются вашими. Напишите в @help_desk, чтобы пройти проверку и восстановить доступ.";
  const Case cases[] = {
      {{{"suspicious", true}, {"status", "flagged"}}, restricted},
      {{{"suspicious", true}, {"message", ""}}, "other "},
      {{{"suspicious", true}, {"message", "Пишите нам"}}, "other Пишите нам"},
      {{{"suspicious", true}, {"status", "confirmed"}}, ""},
      {{{"suspicious", "true"}}, ""},
      {json::array(), ""},
  };
  for (const Case& c : cases) {
    server().post("fail", {{"path", "/wallet/antifraud/check"}, {"status", 200}, {"body", c.verdict}});
    const json args = send_args("trc", "ton", kPeerTron, "0.1");
    if (c.expected.empty()) ok("wallet_send", args);
    else EXPECT_EQ(failure("wallet_send", args), c.expected) << c.verdict.dump();
  }
  const auto checks = server().requests("/api/v1/wallet/antifraud/check");
  ASSERT_EQ(checks.size(), std::size(cases));
  EXPECT_EQ(checks[0]["body"]["deviceId"], ok("wallet_device_id"));
  EXPECT_EQ(chains()["tron_broadcast"].size(), 3u);

  server().post("fail", {{"path", "/wallet/antifraud/check"}, {"status", 500}});
  EXPECT_EQ(failure("wallet_send", send_args("trc", "ton", kPeerTron, "0.1")), "api 500 injected");

  // Without a wallet there is no device id: no check, and the relay's first step finds no keys.
  ASSERT_EQ(ok("wallet_acknowledge_transfer"), nullptr);
  EXPECT_EQ(failure("wallet_send", send_args("trc", "ton", kPeerTron, "0.1")), "locked wallet is locked");
  EXPECT_EQ(server().requests("/api/v1/wallet/antifraud/check").size(), std::size(cases) + 1);
  EXPECT_EQ(ok("wallet_antifraud_status")["status"], "clean");
  EXPECT_EQ(server().requests("/api/v1/wallet/antifraud/check").back()["body"], json::parse(R"({"deviceId":""})"));
}

TEST_F(WalletSendTest, TheVerdictIsAnsweredWithItsDefaults) {
  server().post("fail", {{"path", "/wallet/antifraud/check"}, {"status", 200}, {"content_type", "application/json"},
                         {"body", R"({"suspicious":true,"distinctAccounts":3.0,"status":5,"message":null})"}});
  EXPECT_EQ(ok("wallet_antifraud_status"), json::parse(R"({"suspicious":true,"distinctAccounts":0,"status":"clean"})"));
  EXPECT_EQ(ok("wallet_antifraud_status"), json::parse(R"({"suspicious":false,"distinctAccounts":1,"status":"clean"})"));
}

TEST_F(WalletSendTest, QuotesFallBackAndNameAnUnavailableRelay) {
  const json trc = ok("wallet_trc_usdt_send_quote", {{"amount", "1 000,5"}, {"context", " chat "}});
  EXPECT_EQ(trc, json::parse(R"({"gasFreeAddress":"","feeUsdt":"1.000000","activationFeeUsdt":"0","totalDebitUsdt":"1001.500000","amountUsdt":"1 000,5"})"));
  const auto asked = server().requests("/api/v1/wallet/relay/quote");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["query"], "network=trc&coin=usdt&context=chat&amount=1+000%2C5");

  for (const json& reply : {json::object(), json{{"feeUsdt", 1.5}, {"totalDebitUsdt", 2}}, json::array()}) {
    server().post("fail", {{"path", "/wallet/relay/quote"}, {"status", 200}, {"body", reply}});
    EXPECT_EQ(ok("wallet_ton_usdt_send_quote", {{"amount", "2"}, {"context", "Chat"}}),
              json::parse(R"({"feeUsdt":"0","totalDebitUsdt":"2","amountUsdt":"2","gasless":false,"feeMode":"sponsored"})"))
        << reply.dump();
  }
  EXPECT_EQ(server().requests("/api/v1/wallet/relay/quote").back()["query"], "network=ton&coin=usdt&context=wallet&amount=2");

  server().post("fail", {{"path", "/wallet/relay/quote"}, {"status", 503}, {"body", {{"error", {{"code", "relay_unavailable"}, {"message", "x"}}}}}});
  EXPECT_EQ(failure("wallet_ton_usdt_send_quote", {{"amount", "2"}}), "other Сервис перевода USDT недоступен");
  server().post("fail", {{"path", "/wallet/relay/quote"}, {"status", 503}, {"body", {{"error", {{"code", "busy"}, {"message", "x"}}}}}});
  EXPECT_EQ(failure("wallet_trc_usdt_send_quote", {{"amount", "2"}}), "api 503 busy");
}

TEST_F(WalletSendTest, TwoSendsOfOneAccountStartedTogetherCarryTwoSeqnos) {
  server().post("chains/seed", {{"ton", {{kV5, {{"state", "active"}, {"seqno", 4}, {"public_key", kTonPublicKey}}}}}});
  auto start = [this](const std::string& amount) {
    auto promise = std::make_shared<std::promise<Answer>>();
    shell::Invocation inv("wallet_send", send_args("ton", "ton", kPeerTon, amount),
                          [promise](bool ok, std::string text) { promise->set_value({ok, json::parse(text)}); });
    EXPECT_TRUE(handler_(inv));
    return promise->get_future();
  };
  auto a = start("0.1");
  auto b = start("0.2");
  const Answer first = a.get();
  const Answer second = b.get();
  EXPECT_TRUE(first.ok) << first.value.dump();
  EXPECT_TRUE(second.ok) << second.value.dump();
  const json sent = chains()["ton_sent"];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(std::set<int>({sent[0]["seqno"].get<int>(), sent[1]["seqno"].get<int>()}), (std::set<int>{4, 5}));
  EXPECT_EQ(chains()["ton"][kV5Raw]["seqno"], 6);
}

TEST_F(WalletSendTest, AnUnreadSeqnoSignsNothing) {
  server().post("chains/seed", {{"ton", {{kV5, {{"state", "active"}, {"seqno", 4}, {"public_key", kTonPublicKey}}}}}});
  for (const char* path : {"/chains/tonapi/v2/wallet/*", "/chains/ton/v3/runGetMethod"}) {
    server().post("fail", {{"path", path}, {"persist", true}, {"status", 502}, {"body", "<html>502</html>"}});
  }
  const json answer = call("wallet_send", send_args("ton", "ton", kPeerTon, "0.1")).value;
  EXPECT_EQ(answer.value("kind", ""), "rpc") << answer.dump();
  EXPECT_TRUE(chains()["ton_sent"].empty());
  for (const json& relay : relay_transfers()) EXPECT_EQ(relay["payload"], nullptr) << relay.dump();
  server().control(api::HttpMethod::del, "faults");
  ok("wallet_send", send_args("ton", "ton", kPeerTon, "0.1"));
  EXPECT_EQ(chains()["ton_sent"][0]["seqno"], 4);
}

TEST_F(WalletSendTest, ALyingTronNodeGetsNothingSigned) {
  struct Case {
    const char* lie;
    const char* coin;
  };
  for (const Case c : {Case{"recipient", "ton"}, Case{"amount", "ton"}, Case{"txid", "ton"}, Case{"recipient", "usdt"},
                       Case{"contract", "usdt"}, Case{"fee_limit", "usdt"}}) {
    server().post("chains/seed", {{"tron_lie", c.lie}});
    EXPECT_EQ(failure("wallet_send", send_args("trc", c.coin, kPeerTron, "1")),
              "rpc network/rpc error: node returned a transaction that does not match the request")
        << c.lie << " " << c.coin;
  }
  decline_relay();
  server().post("chains/seed", {{"tron_lie", "amount"}});
  EXPECT_EQ(failure("wallet_send", send_args("trc", "ton", kPeerTron, "1")),
            "rpc network/rpc error: node returned a transaction that does not match the request");
  EXPECT_TRUE(server().requests("/chains/tron/wallet/broadcasttransaction").empty());
  for (const json& relay : relay_transfers()) EXPECT_EQ(relay["payload"], nullptr) << relay.dump();
}

}  // namespace
}  // namespace korvallin::testing
