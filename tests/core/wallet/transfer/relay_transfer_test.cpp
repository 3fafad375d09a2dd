// The relay road against the fake server: how a prepare refusal is read in each context, the
// missing relay id, the status poll's outcomes, and the deadline on an injected clock (the
// pauses advance the clock instead of sleeping).
#include <atomic>
#include <set>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include "core/wallet/service/wallet_lifecycle.hpp"
#include "core/wallet/transfer/relay_transfer.hpp"
#include "server_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using namespace korvallin::wallet;
using std::chrono::steady_clock;

const std::string kPhrase = "pass artist pottery enable foil fatigue pencil crystal produce grace hill gadget";
const std::string kV5 = "UQAcnLL82VsGwF9HuQl-Ugxxhj2Sii1Gq19y9IGgWbYTD2WG";
const std::string kPeerTon = "EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF";
const std::string kTron = "TACe5su5CBnhMUsUfPtf2D6qiSTy6EoMGj";
const std::string kPeerTron = "TMQjoFRWsXC2bhakby1ZPL5fEpaafEzUbx";

class RelayTransferTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    client_ = make_client();
    sign_in(*client_);
    WalletService::Options options;
    options.protection.key_file = dir_.path() / "protection.key";
    options.protection.machine_id_file = dir_.path() / "machine-id";
    service_ = std::make_unique<WalletService>(dir_.path() / "wallet", options);
    ASSERT_TRUE(restore(*service_, "ann", WalletMode::kStandard, kPhrase).has_value());
    wallet_ = *service_->account_wallet_dir("ann");
    const std::string chains = server().url() + "/chains";
    const ChainHttp http{.client = std::make_shared<const api::HttpTransport>(loop_.executor(), api::HttpSettings{}),
                         .wait = [](std::chrono::milliseconds) -> boost::asio::awaitable<void> { co_return; }};
    chains_ = {.ton = {chains + "/ton/v2", chains + "/ton/v3", std::nullopt, http},
               .indexer = {chains + "/tonapi", std::nullopt, http},
               .tron = {chains + "/tron", "tron-key", http}};
    server().post("chains/seed", {{"ton", {{kV5, {{"balance", "5000000000"}, {"state", "active"}, {"seqno", 4},
                                                  {"public_key", kTonPublicKey}}}}},
                                  {"tron", {{kTron, {{"balance", 9000000}, {"trc20", "5000000"}}}}}});
  }

  // Each pause moves the clock on by its length.
  RelayTiming timing() {
    return {.now = [this] { return steady_clock::time_point(elapsed_); },
            .wait = [this](std::chrono::milliseconds pause) -> boost::asio::awaitable<void> {
              elapsed_ += pause;
              co_return;
            }};
  }

  Result<std::optional<std::string>> relay(RelayRequest request) {
    return await(relay_transfer(*client_, chains_, *wallet_, std::move(request), timing()));
  }

  static RelayRequest ton(std::string context = "wallet", std::string amount = "1.5") {
    return {.network = WalletNetwork::kTon, .coin = WalletCoin::kNative, .context = std::move(context),
            .to_address = kPeerTon, .amount = std::move(amount), .memo = std::nullopt};
  }

  static std::string failure_text(const Result<std::optional<std::string>>& outcome) {
    if (outcome) return outcome->has_value() ? "hash " + **outcome : "declined";
    if (const auto* api = outcome.error().get<ApiFailure>()) return "api " + std::to_string(api->status) + " " + api->code;
    if (const auto* other = outcome.error().get<OtherError>()) return "other " + other->text;
    return outcome.error().display();
  }

  static constexpr const char* kTonPublicKey = "acc072b6900e5bcc23d6f3fee4c2fcfe9a7ce5e1e8f083e45900e6b6621dd9ae";
  std::shared_ptr<api::ApiClient> client_;
  std::unique_ptr<WalletService> service_;
  std::shared_ptr<AccountWallet> wallet_;
  ChainConfigs chains_;
  steady_clock::duration elapsed_{};
};

TEST_F(RelayTransferTest, PrepareRefusalsDeclineOrFailByCodeStatusAndContext) {
  struct Case {
    int status;
    const char* code;
    const char* context;
    std::string expected;
  };
  const Case cases[] = {
      {503, "relay_unavailable", "chat", "declined"},
      {400, "relay_unavailable", "wallet", "declined"},
      {409, "treasury_insufficient", "wallet", "other На сервисном кошельке недостаточно TON для комиссии."},
      {503, "busy", "wallet", "declined"},
      {503, "busy", "chat", "api 503 busy"},
      {499, "busy", "wallet", "api 499 busy"},
      {499, "busy", "chat", "api 499 busy"},
  };
  for (const Case& c : cases) {
    fail_next("/wallet/relay/prepare", {{"status", c.status}, {"body", {{"error", {{"code", c.code}, {"message", "m"}}}}}});
    EXPECT_EQ(failure_text(relay(ton(c.context))), c.expected) << c.status << " " << c.code << " " << c.context;
  }
  EXPECT_EQ(server().requests("/api/v1/wallet").size(), std::size(cases)) << "prepares only: nothing submitted";
  EXPECT_TRUE(server().requests("/chains/ton").empty());
}

TEST_F(RelayTransferTest, ARelayIdThatIsNoTextFailsAndAnOddOneIsOnePathSegment) {
  for (const char* reply : {R"({"relayId":7})", "{}", "null", "[]"}) {
    fail_next("/wallet/relay/prepare", {{"status", 200}, {"content_type", "application/json"}, {"body", reply}});
    EXPECT_EQ(failure_text(relay(ton())), "other relay: missing relayId") << reply;
  }
  fail_next("/wallet/relay/prepare", {{"status", 200}, {"body", {{"relayId", "a/b ?"}}}});
  EXPECT_EQ(failure_text(relay(ton())), "api 404 not_found");
  const auto submits = server().requests("/api/v1/wallet/relay/a%2Fb+%3F/submit");
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_TRUE(submits[0]["body"]["signedPayload"].is_string());
}

TEST_F(RelayTransferTest, AnInvalidAmountIsRejectedAfterThePrepareAndNothingIsSubmitted) {
  EXPECT_EQ(failure_text(relay(ton("wallet", "1.0000000001"))), "invalid amount");
  const auto prepares = server().requests("/api/v1/wallet/relay/prepare");
  ASSERT_EQ(prepares.size(), 1u);
  EXPECT_EQ(prepares[0]["body"], json::parse(R"({"network":"ton","coin":"ton","context":"wallet","toAddress":")" + kPeerTon +
                                             R"(","amount":"1.0000000001","memo":null,"fromTonAddress":")" + kV5 + R"("})"));
  EXPECT_EQ(server().control(api::HttpMethod::get, "wallet/relay")["relays"][0]["payload"], nullptr);
}

TEST_F(RelayTransferTest, ThePollEndsWithAHashAFailureOrTheDeadline) {
  server().post("wallet/relay", {{"pending", 3}});
  const auto done = relay(ton());
  ASSERT_TRUE(done && *done) << failure_text(done);
  EXPECT_EQ((*done)->size(), 64u);
  EXPECT_EQ(elapsed_, std::chrono::milliseconds(1500)) << "three pauses between four polls";

  // Members of other types count as absent: the poll goes on.
  server().post("wallet/relay", {{"pending", 0}});
  elapsed_ = {};
  fail_next("/wallet/relay/*", {{"method", "GET"}, {"status", 200}, {"body", {{"txHash", 5}, {"status", json::array({"failed"})}}}});
  fail_next("/wallet/relay/*", {{"method", "GET"}, {"status", 200}, {"body", {{"txHash", ""}, {"status", "failed "}}}});
  const auto late = relay(ton());
  ASSERT_TRUE(late && *late) << failure_text(late);
  EXPECT_EQ(elapsed_, std::chrono::milliseconds(1000));

  server().post("wallet/relay", {{"outcome", "failed"}});
  RelayRequest trx{.network = WalletNetwork::kTrc, .coin = WalletCoin::kNative, .context = "wallet",
                   .to_address = kPeerTron, .amount = "1", .memo = "ignored"};
  EXPECT_EQ(failure_text(relay(trx)), "other relay failed");
  server().post("wallet/relay", {{"outcome", "failed"}, {"errorMessage", ""}});
  EXPECT_EQ(failure_text(relay(trx)), "other ");

  server().post("wallet/relay", {{"outcome", "never"}});
  elapsed_ = {};
  server().control(api::HttpMethod::del, "requests");
  EXPECT_EQ(failure_text(relay(ton())),
            "other Перевод ещё обрабатывается сервером. Проверьте баланс и историю через минуту.");
  EXPECT_EQ(elapsed_, std::chrono::seconds(180));
  EXPECT_EQ(server().requests("/api/v1/wallet/relay/relay-5").size(), 1u + 360u) << "the submit and 360 polls";
}

// Once the signed transfer has been sent, a lost answer is polled again and an unknown submit is
// sent again once the relay answers; the chain sees one transfer and the user no failure.
TEST_F(RelayTransferTest, AnAnswerLostAfterTheSubmitIsPolledUntilTheHash) {
  const json lost_after_acting = {{"method", "POST"}, {"skip", 1}, {"after", true}, {"status", 502}};
  struct Case {
    const char* name;
    std::vector<json> faults;  // on "/wallet/relay/*"
    int pending;               // status polls that answer "pending" before the hash
    std::size_t submits;
  };
  const Case cases[] = {
      {"a gateway gave up after the relay acted", {lost_after_acting}, 0, 1},
      {"the connection dropped after the relay acted",
       {{{"method", "POST"}, {"skip", 1}, {"after", true}, {"mode", "drop"}}}, 0, 1},
      {"a submit that never arrived is sent again", {{{"method", "POST"}, {"skip", 1}, {"status", 504}}}, 0, 2},
      {"a second submit meets the first", {lost_after_acting}, 3, 2},
      {"one failed poll", {{{"method", "GET"}, {"status", 502}}}, 0, 1},
      {"a poll answer that is no JSON", {{{"method", "GET"}, {"status", 200}, {"body", "<html>busy</html>"}}}, 0, 1},
      {"a poll that times out at the gateway, then a lost submit",
       {{{"method", "GET"}, {"status", 504}}, {{"method", "POST"}, {"skip", 1}, {"after", true}, {"mode", "drop"}}}, 0, 1},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().post("wallet/relay", {{"pending", c.pending}});
    server().control(api::HttpMethod::del, "requests");
    for (const json& fault : c.faults) fail_next("/wallet/relay/*", fault);
    const auto done = relay(ton("wallet", "0.1"));
    ASSERT_TRUE(done && *done) << failure_text(done);
    const json ton_sent = server().control(api::HttpMethod::get, "chains")["ton_sent"];
    ASSERT_EQ(ton_sent.size(), ++sent) << "one broadcast";
    EXPECT_EQ(**done, ton_sent.back()["hash"]);
    std::size_t submits = 0;
    for (const json& r : server().requests("/api/v1/wallet/relay")) submits += r["method"] == "POST" && r["path"] != "/api/v1/wallet/relay/prepare";
    EXPECT_EQ(submits, c.submits);
    server().control(api::HttpMethod::del, "faults");
  }
}

TEST_F(RelayTransferTest, OnlyARefusedSubmitOrTheRelaysOwnWordFails) {
  fail_next("/wallet/relay/*", {{"method", "POST"}, {"skip", 1}, {"status", 400},
                                {"body", {{"error", {{"code", "invalid_input"}, {"message", "bad payload"}}}}}});
  EXPECT_EQ(failure_text(relay(ton())), "api 400 invalid_input") << "refused before acting";
  EXPECT_TRUE(server().control(api::HttpMethod::get, "chains")["ton_sent"].empty());

  // No hash ever: the still-processing text at the deadline, whatever the submit's answer was.
  server().post("wallet/relay", {{"outcome", "never"}});
  const std::string still = "other " + std::string(kRelayStillProcessingText);
  fail_next("/wallet/relay/*", {{"method", "POST"}, {"skip", 1}, {"after", true}, {"status", 502}});
  elapsed_ = {};
  EXPECT_EQ(failure_text(relay(ton())), still);
  EXPECT_EQ(elapsed_, std::chrono::seconds(180));

  // A poll the relay refuses says nothing of the transfer either; the poll ends there.
  server().post("wallet/relay", {{"pending", 0}});
  fail_next("/wallet/relay/*", {{"method", "GET"}, {"status", 404}});
  elapsed_ = {};
  EXPECT_EQ(failure_text(relay(ton())), still);
  EXPECT_EQ(elapsed_, std::chrono::seconds(0));

  server().post("wallet/relay", {{"outcome", "failed"}, {"errorMessage", "out of gas"}});
  fail_next("/wallet/relay/*", {{"method", "POST"}, {"skip", 1}, {"after", true}, {"mode", "drop"}});
  EXPECT_EQ(failure_text(relay(ton())), "other out of gas");
  EXPECT_EQ(server().control(api::HttpMethod::get, "chains")["ton_sent"].size(), 3u) << "the relay broadcast each but the refused";
}

// After a submit of unknown outcome the relay's word that it holds nothing ends the send at once:
// a resend it refused after reading it, or a status 404 for the relay id. A refusal that never
// read the transfer (a rate limit, a request the server gave up waiting for) keeps it unknown.
TEST_F(RelayTransferTest, TheRelaysWordThatItHoldsNothingEndsAnUnknownSubmitAtOnce) {
  const auto refusal = [](const char* method, int status, const char* code) {
    return json{{"method", method}, {"status", status}, {"body", {{"error", {{"code", code}, {"message", "m"}}}}}};
  };
  const json lost_before_acting = {{"method", "POST"}, {"skip", 1}, {"status", 502}};
  struct Case {
    const char* name;
    json refusal;  // after a first submit lost before the relay acted
    std::string expected;
    std::size_t submits;
  };
  const Case cases[] = {
      {"a resend the relay does not know", refusal("POST", 404, "not_found"), "api 404 not_found", 2},
      {"a resend the relay finds invalid", refusal("POST", 400, "invalid_input"), "api 400 invalid_input", 2},
      {"a resend refused by another conflict", refusal("POST", 409, "expired"), "api 409 expired", 2},
      {"a status poll that knows no such relay id", refusal("GET", 404, "not_found"), "api 404 not_found", 1},
      {"a rate-limited resend, then one that goes through", refusal("POST", 429, "rate_limited"), "hash", 3},
      {"a resend the server gave up waiting for, then one that goes through", refusal("POST", 408, "timeout"), "hash", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().control(api::HttpMethod::del, "requests");
    fail_next("/wallet/relay/*", lost_before_acting);
    fail_next("/wallet/relay/*", c.refusal);
    const auto sent_before = server().control(api::HttpMethod::get, "chains")["ton_sent"].size();
    elapsed_ = {};
    const std::string text = failure_text(relay(ton("wallet", "0.1")));
    EXPECT_EQ(text.starts_with("hash ") ? "hash" : text, c.expected);
    std::size_t submits = 0;
    for (const json& r : server().requests("/api/v1/wallet/relay")) submits += r["path"].get<std::string>().ends_with("/submit");
    EXPECT_EQ(submits, c.submits);
    EXPECT_EQ(server().control(api::HttpMethod::get, "chains")["ton_sent"].size() - sent_before, c.expected == "hash" ? 1u : 0u);
    if (c.expected != "hash") {
      EXPECT_LT(elapsed_, std::chrono::seconds(5)) << "answered at once, not at the deadline";
    }
    server().control(api::HttpMethod::del, "faults");
  }
}

// Every submit meets a 502 while the relay answers its polls: the same signed transfer is sent
// again at pauses that double from 1 s up to 30 s, not after every poll.
TEST_F(RelayTransferTest, ResendsOfAnUnknownSubmitArePacedAndCarryTheSamePayload) {
  server().post("wallet/relay", {{"outcome", "never"}});
  server().post("fail", {{"path", "/wallet/relay/relay-*"}, {"method", "POST"}, {"persist", true}, {"status", 502}});
  EXPECT_EQ(failure_text(relay(ton())), "other " + std::string(kRelayStillProcessingText));
  EXPECT_EQ(elapsed_, std::chrono::seconds(180));
  // Polls come every 500 ms from the submit on, so a resend's time is half the polls before it, less one.
  std::vector<double> at;
  std::set<std::string> payloads;
  double polls = 0;
  for (const json& r : server().requests("/api/v1/wallet/relay/relay-1")) {
    if (r["method"] == "GET") {
      polls += 1;
      continue;
    }
    at.push_back(polls == 0 ? 0 : (polls - 1) / 2);
    payloads.insert(r["body"]["signedPayload"].get<std::string>());
  }
  std::vector<double> gaps;
  for (std::size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
  EXPECT_EQ(gaps, (std::vector<double>{1, 2, 4, 8, 16, 30, 30, 30, 30}));
  EXPECT_EQ(payloads.size(), 1u) << "one signed transfer";
}

// The deadline counts real time too: a reply slower than what is left of it is not waited for.
TEST_F(RelayTransferTest, ASlowReplyNearTheDeadlineIsCutToWhatIsLeft) {
  server().post("wallet/relay", {{"pending", 1}});
  server().post("delay", {{"path", "/wallet/relay/relay-*"}, {"method", "GET"}, {"skip", 1}, {"ms", 30000}});
  std::optional<steady_clock::time_point> start;
  steady_clock::duration skipped{};
  const RelayTiming stretched{.now =
                                  [&] {
                                    const auto now = steady_clock::now() + skipped;
                                    if (!start) start = now;
                                    return now;
                                  },
                              // The first pause ends 2 s before the deadline.
                              .wait = [&](std::chrono::milliseconds) -> boost::asio::awaitable<void> {
                                skipped = *start + kRelayDeadline - std::chrono::seconds(2) - steady_clock::now();
                                co_return;
                              }};
  const auto outcome = await(relay_transfer(*client_, chains_, *wallet_, ton(), stretched));
  EXPECT_EQ(failure_text(outcome), "other " + std::string(kRelayStillProcessingText))
      << "the second poll, which answers the hash after 30 s, is not waited for";
  EXPECT_GE(server().requests("/api/v1/wallet/relay/relay-1/status").size(), 2u);
}

// A second send that waited for the lock until its deadline had passed signs nothing.
TEST_F(RelayTransferTest, ASendThatWaitedPastItsDeadlineSignsNothing) {
  server().post("wallet/relay", {{"outcome", "never"}});
  server().post("fail", {{"path", "/wallet/relay/relay-*"}, {"method", "POST"}, {"persist", true}, {"status", 502}});
  std::atomic<std::int64_t> ms{0};
  const RelayTiming shared{.now = [&] { return steady_clock::time_point(std::chrono::milliseconds(ms.load())); },
                           .wait = [&](std::chrono::milliseconds pause) -> boost::asio::awaitable<void> {
                             ms += pause.count();
                             co_return;
                           }};
  const auto both = [&]() -> boost::asio::awaitable<std::set<std::string>> {
    using namespace boost::asio::experimental::awaitable_operators;
    auto [a, b] = co_await (relay_transfer(*client_, chains_, *wallet_, ton(), shared) &&
                            relay_transfer(*client_, chains_, *wallet_, ton(), shared));
    co_return std::set<std::string>{failure_text(a), failure_text(b)};
  };
  EXPECT_EQ(await(both()), (std::set<std::string>{"other " + std::string(kRelayStillProcessingText),
                                                  "other " + std::string(kRelayOutOfTimeText)}));
  std::set<std::string> submitted;
  for (const json& r : server().requests("/api/v1/wallet/relay")) {
    if (r["path"].get<std::string>().ends_with("/submit")) submitted.insert(r["path"]);
  }
  EXPECT_EQ(submitted.size(), 1u) << "only one of the two relay transfers got a payload";
}

TEST_F(RelayTransferTest, ALockedWalletFailsBeforeAnyRelayRequest) {
  service_->lock_all();
  EXPECT_EQ(failure_text(relay(ton())), "wallet is locked");
  EXPECT_TRUE(server().requests("/api/v1/wallet").empty());
}

// The answer to a resend that met the first (the request went out twice, the later answer came back): the relay
// holds the transfer, so the send polls on to its hash instead of failing.
TEST_F(RelayTransferTest, ASubmitAnsweredAlreadySubmittedIsHeldAndPolledToTheHash) {
  server().post("wallet/relay", {{"pending", 1}});
  fail_next("/wallet/relay/*", {{"method", "POST"}, {"skip", 1}, {"after", true}, {"status", 409},
                                {"body", {{"error", {{"code", "already_submitted"}, {"message", "already submitted"}}}}}});
  const auto done = relay(ton("wallet", "0.1"));
  ASSERT_TRUE(done && *done) << failure_text(done);
  EXPECT_EQ(**done, server().control(api::HttpMethod::get, "chains")["ton_sent"].back()["hash"]);
}

}  // namespace
}  // namespace korvallin::testing
