// The chain clients against the fake server's stand-ins: configuration, the TON HTTP API's
// retry discipline (pauses recorded instead of slept), the indexer's single strict attempt and
// the TRON node's rate-limit and balance readings.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "core/wallet/domain/amount.hpp"
#include "core/wallet/ton/api.hpp"
#include "core/wallet/ton/rpc.hpp"
#include "core/wallet/tron/rpc.hpp"
#include "server_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using namespace korvallin::wallet;
using std::chrono::milliseconds;

const std::string kV5 = "UQAcnLL82VsGwF9HuQl-Ugxxhj2Sii1Gq19y9IGgWbYTD2WG";
const std::string kV5Raw = "0:1c9cb2fcd95b06c05f47b9097e520c71863d928a2d46ab5f72f481a059b6130f";
const std::string kTron = "TACe5su5CBnhMUsUfPtf2D6qiSTy6EoMGj";

class ChainClientsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    server().post("chains/seed", {{"tonapi_key", "idx-key"},
                                  {"ton", {{kV5, {{"balance", "1500"}, {"state", "active"}, {"seqno", 9}}}}},
                                  {"tron", {{kTron, {{"balance", 7}, {"trc20", "255"}}}}}});
  }

  // A client whose pauses are recorded, not slept.
  ChainHttp http() {
    return {.client = std::make_shared<const api::HttpTransport>(loop_.executor(), api::HttpSettings{}),
            .wait = [this](milliseconds pause) -> boost::asio::awaitable<void> {
              const std::scoped_lock lock(mu_);
              waits_.push_back(pause.count());
              co_return;
            }};
  }
  TonRpcConfig ton(std::optional<std::string> key = std::nullopt) {
    return {server().url() + "/chains/ton/v2", server().url() + "/chains/ton/v3", std::move(key), http()};
  }
  TonIndexerConfig indexer(std::optional<std::string> key = "idx-key") {
    return {server().url() + "/chains/tonapi", std::move(key), http()};
  }
  TronRpcConfig tron(std::optional<std::string> key = "tron-key") {
    return {server().url() + "/chains/tron", std::move(key), http()};
  }
  std::vector<long> waits() {
    const std::scoped_lock lock(mu_);
    return waits_;
  }

  std::mutex mu_;
  std::vector<long> waits_;
};

TEST(ChainConfig, BlankValuesAreUnsetAndTheIndexerBaseLosesItsSlashes) {
  ScopedEnv v2("KORVALLIN_TON_API_V2", "  http://127.0.0.1:1/v2/ \t");
  ScopedEnv key("KORVALLIN_TON_API_KEY", " \u3000 ");
  ScopedEnv base("KORVALLIN_TONAPI_BASE", "http://127.0.0.1:1/idx///");
  ScopedEnv indexer_key("KORVALLIN_TONAPI_KEY", std::nullopt);
  ScopedEnv tron_base("KORVALLIN_TRON_API", "   ");
  TestLoop loop(1);
  const ChainConfigs configs = chain_configs(loop.executor());
  EXPECT_EQ(configs.ton.v2_base, "http://127.0.0.1:1/v2/");  // used unchanged
  EXPECT_EQ(configs.ton.v3_base, "https://toncenter.example/api/v3");
  EXPECT_EQ(configs.ton.key, std::nullopt);
  EXPECT_EQ(configs.indexer.base, "http://127.0.0.1:1/idx");
  EXPECT_EQ(configs.indexer.key, std::nullopt) << "no deployment file beside the test";
  EXPECT_EQ(configs.tron.base, "https://trongrid.example");
  {
    ScopedEnv blank_base("KORVALLIN_TONAPI_BASE", " ");
    EXPECT_EQ(ton_indexer_config(loop.executor()).base, "https://tonapi.example");
  }
  TempDir dir;
  EXPECT_EQ(deployment_indexer_key(dir.path()), std::nullopt);
  std::ofstream(dir.path() / std::string(kIndexerKeyFile)) << "  KEY123\n";
  EXPECT_EQ(deployment_indexer_key(dir.path()), "KEY123");
}

TEST_F(ChainClientsTest, RetriedRepliesTakeFourAttemptsWithGrowingPauses) {
  const json rate_limited = {{"ok", true}, {"code", 429}, {"result", "slow down"}};
  const struct {
    const char* name;
    json rule;
    std::string error_start;
  } cases[] = {
      {"code 429 with ok true", {{"status", 200}, {"body", rate_limited}}, "toncenter rate limit: {\"code\":429"},
      {"ok false naming a rate limit", {{"status", 200}, {"body", {{"ok", false}, {"error", "Rate LIMIT exceeded"}}}},
       "toncenter rate limit: "},
      {"HTML 502", {{"status", 502}, {"body", "<html>bad gateway</html>"}}, "serialization error: "},
      {"dropped connection", {{"mode", "drop"}}, "network error: "},
      {"truncated body", {{"mode", "truncate"}, {"body", {{"ok", true}, {"result", "1500"}}}}, "network error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().control(api::HttpMethod::del, "requests");
    waits_.clear();
    json rule = c.rule;
    rule["path"] = "/chains/ton/v2/getAddressBalance";
    rule["count"] = 4;
    server().post("fail", rule);
    auto balance = await(get_address_balance(ton(), kV5));
    ASSERT_FALSE(balance.has_value());
    EXPECT_EQ(balance.error().kind(), WalletError::Kind::kRpc);
    EXPECT_TRUE(balance.error().detail().starts_with(c.error_start)) << balance.error().detail();
    EXPECT_EQ(server().requests("/chains/ton/v2/getAddressBalance").size(), 4u);
    EXPECT_EQ(waits(), (std::vector<long>{500, 1000, 1500}));
    server().post("fail", {{"path", "/chains/ton/v2/getAddressBalance"}, {"count", 3}, {"mode", "drop"}});
    EXPECT_EQ(await(get_address_balance(ton(), kV5)).value(), Uint128{1500}) << "the fourth attempt answers";
  }
}

TEST_F(ChainClientsTest, AJsonErrorStatusFailsAtOnceAndAMistypedResultIsNoBalance) {
  fail_next("/chains/ton/v2/getAddressBalance", {{"status", 500}, {"body", {{"ok", false}, {"error", "boom"}}}});
  auto balance = await(get_address_balance(ton(), kV5));
  EXPECT_EQ(balance.error().detail(), R"(toncenter HTTP 500: {"error":"boom","ok":false})");
  EXPECT_TRUE(waits().empty());
  EXPECT_EQ(server().requests("/chains/ton/v2/getAddressBalance").size(), 1u);
  fail_next("/chains/ton/v2/getAddressBalance", {{"status", 503}, {"body", {{"ok", true}, {"result", "0"}}}});
  EXPECT_EQ(await(get_address_balance(ton(), kV5)).error().detail(), R"(toncenter HTTP 503: {"ok":true,"result":"0"})")
      << "an error status is no balance, whatever its body says";
  for (const auto& [result, expected] : std::vector<std::pair<json, std::string>>{
           {15, R"(getAddressBalance: malformed response {"ok":true,"result":15})"},
           {nullptr, R"(getAddressBalance: malformed response {"ok":true,"result":null})"},
           {"+15", "15"},
           {" 15", "balance parse: invalid digit found in string"},
           {"-3", "balance parse: invalid digit found in string"}}) {
    fail_next("/chains/ton/v2/getAddressBalance", {{"status", 200}, {"body", {{"ok", true}, {"result", result}}}});
    auto read = await(get_address_balance(ton(), kV5));
    EXPECT_EQ(read ? to_decimal(*read) : read.error().detail(), expected) << result.dump();
  }
  fail_next("/chains/ton/v2/getAddressInformation", {{"status", 200}, {"body", {{"ok", true}, {"result", json::object()}}}});
  EXPECT_EQ(await(get_seqno(ton(), kV5)).error().detail(), R"(getAddressInformation: malformed response {"ok":true,"result":{}})")
      << "an account without a state is unknown, not undeployed";
}

TEST_F(ChainClientsTest, KeysGoInTheirHeadersOnlyWhenSetAndALineBreakIsRefusedBeforeSending) {
  ASSERT_TRUE(await(get_address_balance(ton(), kV5)).has_value());
  ASSERT_TRUE(await(get_address_balance(ton("k1"), kV5)).has_value());
  auto sent = server().requests("/chains/ton/v2/getAddressBalance");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0]["headers"].contains("x-api-key"));
  EXPECT_FALSE(sent[0]["headers"].contains("x-client-platform"));
  EXPECT_TRUE(sent[1]["headers"].contains("x-api-key"));
  EXPECT_EQ(sent[0]["query"], "address=" + kV5);

  server().control(api::HttpMethod::del, "requests");
  EXPECT_FALSE(await(get_address_balance(ton("bad\nkey"), kV5)).has_value());
  EXPECT_EQ(waits(), (std::vector<long>{500, 1000, 1500}));
  EXPECT_FALSE(await(tron_get_account_balance(tron("bad\r\nkey"), kTron)).has_value());
  auto indexer_read = await(tonapi_account(indexer("bad\nkey"), kV5));
  EXPECT_EQ(indexer_read.error().kind(), WalletError::Kind::kInternal);
  EXPECT_TRUE(indexer_read.error().detail().starts_with("tonapi auth: "));
  EXPECT_TRUE(server().requests("/chains").empty()) << "nothing reached the services";
}

TEST(TonStack, NumbersAreReadAsTheServiceWritesThem) {
  const std::pair<json, std::string> cases[] = {
      {{{"value", " 0x1F "}}, "31"},
      {{{"value", "0X1f"}}, "31"},
      {{{"value", "12"}}, "12"},
      {{{"value", 12}}, "12"},
      {{{"value", "-1"}}, "num parse: invalid digit found in string"},
      {{{"value", ""}}, "num parse: cannot parse integer from empty string"},
      {{{"value", "0x1" + std::string(32, '0')}}, "num parse: number too large to fit in target type"},
      {{{"value", 1.5}}, R"(expected numeric stack item, got {"value":1.5})"},
      {{{"type", "num"}}, R"(expected numeric stack item, got {"type":"num"})"},
  };
  for (const auto& [entry, expected] : cases) {
    auto number = stack_number(entry);
    EXPECT_EQ(number ? to_decimal(*number) : number.error().detail(), expected) << entry.dump();
  }
}

TEST_F(ChainClientsTest, SeqnoIsZeroForAnInactiveAccountAndCutTo32Bits) {
  EXPECT_EQ(await(get_seqno(ton(), kV5)).value(), 9u);
  server().post("chains/seed", {{"get_methods", {{{"address", kV5}, {"method", "seqno"},
                                                  {"reply", {{"stack", {{{"value", "0x100000005"}}}}}}}}}});
  EXPECT_EQ(await(get_seqno(ton(), kV5)).value(), 5u) << "no exit code is fine";
  server().post("chains/seed", {{"ton", {{kV5, {{"state", "frozen"}}}}}});
  server().control(api::HttpMethod::del, "requests");
  EXPECT_EQ(await(get_seqno(ton(), kV5)).value(), 0u);
  EXPECT_TRUE(server().requests("/chains/ton/v3/runGetMethod").empty());
}

TEST_F(ChainClientsTest, TheIndexerIsAskedOnceAndDecodesStrictly) {
  auto account = await(tonapi_account(indexer(), kV5Raw));
  ASSERT_TRUE(account.has_value()) << account.error().debug();
  EXPECT_EQ(to_decimal(account->balance), "1500");
  EXPECT_TRUE(account->active);
  auto sent = server().requests("/chains/tonapi");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["path"], "/chains/tonapi/v2/accounts/0%3A" + kV5Raw.substr(2));
  EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer [redacted]");
  EXPECT_EQ(encode_indexer_id("a:b/c+d=e-f_g"), "a%3Ab%2Fc+d=e-f_g");

  const std::pair<json, std::string> cases[] = {
      {R"({"balance":"1","balance":"2"})", "TonAPI decode: duplicate field `balance`; body={\"balance\":\"1\",\"balance\":\"2\"}"},
      {R"({"balance":12})", "TonAPI decode: invalid type: integer, expected a string; body={\"balance\":12}"},
      {R"({"status":"active"})", "TonAPI decode: missing field `balance`; body={\"status\":\"active\"}"},
      {R"({"balance":"-5"})", "tonapi balance parse: invalid digit found in string"},
      {R"(<html>429</html>)", "TonAPI 429 Too Many Requests: <html>429</html>"},
  };
  for (const auto& [body, expected] : cases) {
    const int status = body.get<std::string>().starts_with("<") ? 429 : 200;
    fail_next("/chains/tonapi/v2/accounts/*", {{"status", status}, {"body", body}, {"content_type", "application/json"}});
    auto read = await(tonapi_account(indexer(), kV5));
    EXPECT_EQ(read ? "ok" : read.error().detail(), expected);
  }
  EXPECT_TRUE(await(tonapi_account(indexer(), kV5)).value().active) << "the rules were used up, one each";
  auto missing = await(tonapi_wallet_seqno(indexer(), "0:" + std::string(64, '7')));
  EXPECT_EQ(missing.error().detail(), R"(TonAPI 404 Not Found: {"error":"entity not found"})");
  EXPECT_TRUE(waits().empty());
}

TEST(TronRateLimit, MembersAndWordsThatCount) {
  const std::pair<json, bool> cases[] = {
      {{{"Error", "Rate limit"}}, true},        {{{"error", "generate failed"}}, true},
      {{{"message", "Too Many Requests"}}, true}, {{{"Error", 5}, {"message", "quota exceeded"}}, true},
      {{{"Error", "contract validate error"}}, false}, {{{"code", "TOO_MANY"}}, false},
      {json::array({"rate"}), false},
  };
  for (const auto& [reply, limited] : cases) EXPECT_EQ(tron_rate_limited(reply), limited) << reply.dump();
}

TEST_F(ChainClientsTest, TronBalancesAreZeroOnlyWhenTheNodeSaysSo) {
  EXPECT_EQ(await(tron_get_account_balance(tron(), kTron)).value(), 7u);
  // The node leaves out zero fields: {} for an account it does not know, no "balance" for one without TRX.
  for (const json& reply : {json::object(), json{{"address", kTron}}}) {
    fail_next("/chains/tron/wallet/getaccount", {{"status", 200}, {"body", reply}});
    EXPECT_EQ(await(tron_get_account_balance(tron(), kTron)).value(), 0u) << reply.dump();
  }
  const struct {
    const char* name;
    json rule;
    std::string error;
  } failures[] = {
      {"500 node error", {{"status", 500}, {"body", {{"Error", "contract validate error"}}}},
       R"(trongrid HTTP 500: {"Error":"contract validate error"})"},
      {"503 with a balance", {{"status", 503}, {"body", {{"address", kTron}, {"balance", 7}}}},
       R"(trongrid HTTP 503: {"address":")" + kTron + R"(","balance":7})"},
      {"200 node error", {{"status", 200}, {"body", {{"Error", "class java.lang.NullPointerException"}}}},
       R"(getaccount failed: {"Error":"class java.lang.NullPointerException"})"},
      {"200 node error beside a balance", {{"status", 200}, {"body", {{"Error", "busy"}, {"balance", 7}}}},
       R"(getaccount failed: {"Error":"busy","balance":7})"},
      {"no object", {{"status", 200}, {"body", json::array()}}, "getaccount failed: []"},
      {"neither account nor balance", {{"status", 200}, {"body", {{"code", "SERVER_BUSY"}}}},
       R"(getaccount: malformed response {"code":"SERVER_BUSY"})"},
      {"fractional", {{"status", 200}, {"body", {{"balance", 1.5}}}}, R"(getaccount: bad balance {"balance":1.5})"},
      {"negative", {{"status", 200}, {"body", {{"balance", -3}}}}, R"(getaccount: bad balance {"balance":-3})"},
      {"text", {{"status", 200}, {"body", {{"balance", "9"}}}}, R"(getaccount: bad balance {"balance":"9"})"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    json rule = c.rule;
    rule["path"] = "/chains/tron/wallet/getaccount";
    server().post("fail", rule);
    auto read = await(tron_get_account_balance(tron(), kTron));
    EXPECT_EQ(read ? std::to_string(*read) : read.error().detail(), c.error);
  }
  EXPECT_TRUE(waits().empty()) << "a JSON answer is not retried";
  for (const json& body : {json("<html>502</html>"), json("")}) {
    fail_next("/chains/tron/wallet/getaccount", {{"status", 200}, {"body", body}, {"count", 4}});
    auto read = await(tron_get_account_balance(tron(), kTron));
    EXPECT_TRUE(!read && read.error().detail().starts_with("serialization error: ")) << body.dump();
  }
  server().post("chains/seed", {{"tron_key_required", true}});
  EXPECT_EQ(await(tron_get_account_balance(tron(std::nullopt), kTron)).error().detail(),
            R"(trongrid HTTP 401: {"Error":"ApiKey not exists"})") << "the node refuses without a key";
  EXPECT_FALSE(server().requests("/chains/tron/wallet/getaccount").back()["headers"].contains("tron-pro-api-key"));
}

TEST_F(ChainClientsTest, TronTokenBalancesNeedTheResultWordInHex) {
  TronAddress owner{};
  owner[0] = 0x41;
  const std::string zeros(64, '0');
  const auto ran = [](json constant_result) { return json{{"result", {{"result", true}}}, {"constant_result", std::move(constant_result)}}; };
  const std::pair<json, std::string> words[] = {
      {json::object(), "balanceOf failed: {}"},
      {{{"constant_result", json::array()}}, R"(balanceOf failed: {"constant_result":[]})"},
      {{{"constant_result", {7}}}, R"(balanceOf failed: {"constant_result":[7]})"},
      {{{"result", {{"code", "CONTRACT_VALIDATE_ERROR"}}}}, R"(balanceOf failed: {"result":{"code":"CONTRACT_VALIDATE_ERROR"}})"},
      // A failed call beside a word of zeros is a failed read, not an empty balance.
      {{{"result", {{"code", "REVERT"}}}, {"constant_result", {zeros}}}, R"(balanceOf failed: {"constant_result":[")" + zeros + R"("],"result":{"code":"REVERT"}})"},
      {{{"result", {{"result", false}}}, {"constant_result", {zeros}}}, R"(balanceOf failed: {"constant_result":[")" + zeros + R"("],"result":{"result":false}})"},
      {{{"result", {{"result", true}, {"code", "CONTRACT_VALIDATE_ERROR"}}}, {"constant_result", {zeros}}},
       R"(balanceOf failed: {"constant_result":[")" + zeros + R"("],"result":{"code":"CONTRACT_VALIDATE_ERROR","result":true}})"},
      {{{"Error", "class org.tron.core.exception.ContractValidateException"}, {"constant_result", {zeros}}},
       R"(balanceOf failed: {"Error":"class org.tron.core.exception.ContractValidateException","constant_result":[")" + zeros + R"("]})"},
      // A failure marked in one place only, or a success the node does not state, is no zero either.
      {{{"result", {{"result", true}}}, {"constant_result", {zeros}}, {"transaction", {{"ret", {{{"ret", "FAILED"}}}}}}},
       R"(balanceOf failed: {"constant_result":[")" + zeros + R"("],"result":{"result":true},"transaction":{"ret":[{"ret":"FAILED"}]}})"},
      {{{"result", {{"result", true}, {"message", "REVERT opcode executed"}}}, {"constant_result", {zeros}}},
       R"(balanceOf failed: {"constant_result":[")" + zeros + R"("],"result":{"message":"REVERT opcode executed","result":true}})"},
      {{{"result", {{"result", "true"}}}, {"constant_result", {zeros}}},
       R"(balanceOf failed: {"constant_result":[")" + zeros + R"("],"result":{"result":"true"}})"},
      {{{"result", json::object()}, {"constant_result", {zeros}}}, R"(balanceOf failed: {"constant_result":[")" + zeros + R"("],"result":{}})"},
      {{{"constant_result", {zeros}}}, R"(balanceOf failed: {"constant_result":[")" + zeros + R"("]})"},
      {{{"result", {{"result", true}}}, {"constant_result", {std::string(63, '0') + "5"}}}, "5"},
      {{{"result", {{"result", true}}}, {"constant_result", {"5"}}, {"transaction", {{"ret", {json::object(), {{"ret", "SUCESS"}}}}}}},
       "5"},
      {ran({"+ff"}), "255"},
      {ran({std::string(40, '0') + "1"}), "1"},
      {ran({"1" + std::string(32, '0')}), "balanceOf parse: number too large to fit in target type"},
      {ran({""}), "balanceOf parse: cannot parse integer from empty string"},
      {ran({"-1"}), "balanceOf parse: invalid digit found in string"},
  };
  for (const auto& [reply, expected] : words) {
    fail_next("/chains/tron/wallet/triggerconstantcontract", {{"status", 200}, {"body", reply}});
    auto read = await(trc20_balance_of(tron(), "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", owner));
    EXPECT_EQ(read ? to_decimal(*read) : read.error().detail(), expected) << reply.dump();
  }
  fail_next("/chains/tron/wallet/triggerconstantcontract",
            {{"status", 503}, {"body", {{"constant_result", {std::string(64, '0')}}}}});
  auto read = await(trc20_balance_of(tron(), "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", owner));
  EXPECT_TRUE(!read && read.error().detail().starts_with("trongrid HTTP 503: ")) << (read ? "read" : read.error().detail());
}

}  // namespace
}  // namespace korvallin::testing
