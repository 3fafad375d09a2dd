// ApiClient against the fake server on loopback: headers, reply reading, renewal, reuse.
#include <semaphore.h>

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <set>
#include <thread>
#include <vector>

#include "server_fixture.hpp"

namespace korvallin::testing {
namespace {

using api::HttpMethod;
using nlohmann::json;
using namespace std::chrono_literals;

const api::ApiRequest kStatus{.method = HttpMethod::get, .path = "/auth/totp/status", .body = {}};
constexpr const char* kStatusPath = "/api/v1/auth/totp/status";
constexpr const char* kRefreshPath = "/api/v1/auth/refresh";

// One comparable line per outcome: "ok <json>", "api <status> <code> <message>", or the kind.
std::string outcome(const Result<json>& r) {
  if (r) return "ok " + r->dump();
  if (const auto* api = r.error().get<ApiFailure>()) {
    return "api " + std::to_string(api->status) + " " + api->code + " " + api->message;
  }
  if (r.error().is<NetworkError>()) return "network";
  if (r.error().is<SerializationError>()) return "serialization";
  if (r.error().is<UnauthenticatedError>()) return "unauthenticated";
  return "other " + r.error().display();
}

class ApiClientTest : public ServerTest {};

TEST_F(ApiClientTest, SendsFixedHeadersAndTheBearerToken) {
  auto client = make_client();
  sign_in(*client);
  ASSERT_TRUE(await(client->request(kStatus)).has_value());
  ASSERT_TRUE(await(client->renew(client->access_with_epoch().second)).has_value());

  const auto sent = server().requests(kStatusPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["headers"]["user-agent"], "TARNIVElkos-chromium");
  EXPECT_EQ(sent[0]["headers"]["x-client-platform"], "desktop");
  EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer [redacted]");
  const auto renewal = server().requests(kRefreshPath);
  ASSERT_EQ(renewal.size(), 1u);
  EXPECT_FALSE(renewal[0]["headers"].contains("authorization"));
  EXPECT_FALSE(renewal[0]["headers"].contains("x-client-platform"));
}

TEST_F(ApiClientTest, ExtraHeadersAreSentUnlessOneHoldsAControlCharacter) {
  api::HttpTransport http{loop_.executor(), api::HttpSettings{}};
  const auto send = [&](std::vector<api::HttpHeader> headers) {
    api::HttpRequest request;
    request.url = server().url() + kStatusPath;
    request.headers = std::move(headers);
    return await(http.send(request));
  };
  ASSERT_TRUE(send({{"X-Label", "k 1"}}).has_value());
  for (const auto& bad : std::vector<api::HttpHeader>{
           {"X-Label", "k\r\nX-Admin: 1"}, {"X-Label", std::string("k\0", 2)}, {"X-Key:", "v"}, {"", "v"}}) {
    const auto refused = send({bad});
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is<NetworkError>());
  }
  const auto sent = server().requests(kStatusPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["headers"]["x-label"], "k 1");
}

TEST_F(ApiClientTest, BaseUrlLosesItsTrailingSlashes) {
  auto client = api::new_api_client(loop_.executor(), server().url() + "///", open_store());
  EXPECT_EQ(client->base_url(), server().url());
  EXPECT_TRUE(await(client->request_public({.method = HttpMethod::get, .path = "/auth/username-available?username=ann",
                                      .body = {}})).has_value());
  EXPECT_EQ(server().requests("/api/v1/auth/username-available").size(), 1u);

  auto blank = api::new_api_client(loop_.executor(), "  ", open_store());  // used as it is: every request fails
  EXPECT_EQ(outcome(await(blank->request_public(kStatus))), "network");
}

TEST_F(ApiClientTest, WithoutASessionNothingIsSent) {
  auto client = make_client();
  EXPECT_FALSE(client->has_session());
  EXPECT_EQ(outcome(await(client->request(kStatus))), "unauthenticated");
  EXPECT_TRUE(server().requests("/api/v1").empty());
}

TEST_F(ApiClientTest, ReadsReplyBodiesByTheirRules) {
  struct Case { const char* name; json fault; const char* via_request; const char* via_public; };
  const auto html = "<html><body>Bad gateway</body></html>";
  const Case cases[] = {
      {"empty 2xx", {{"status", 200}, {"body", ""}}, "ok null", "ok null"},
      {"null 2xx", {{"status", 200}, {"body", "null"}}, "ok null", "ok null"},
      {"blank 2xx", {{"status", 200}, {"body", "  "}}, "serialization", "serialization"},
      {"html 2xx", {{"status", 200}, {"body", html}}, "serialization", "serialization"},
      {"error body", {{"status", 404}, {"body", {{"error", {{"code", "not_found"}, {"message", "gone"}}}}}},
       "api 404 not_found gone", "api 404 not_found gone"},
      {"html error", {{"status", 502}, {"body", html}}, "api 502 error Bad Gateway", "api 502 error Bad Gateway"},
      {"empty error", {{"status", 503}, {"body", ""}}, "api 503 error Service Unavailable",
       "api 503 error Service Unavailable"},
      {"truncated", {{"mode", "truncate"}}, "network", "network"},
      {"dropped", {{"mode", "drop"}}, "network", "network"},
  };
  sign_in(*make_client());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh clients, so a dropped reply meets a new connection (libcurl resends only on a reused one).
    fail_next("/auth/totp/status", c.fault);
    EXPECT_EQ(outcome(await(make_client()->request(kStatus))), c.via_request);
    fail_next("/auth/totp/status", c.fault);
    EXPECT_EQ(outcome(await(make_client()->request_public(kStatus))), c.via_public);
  }
}

TEST_F(ApiClientTest, ExpiredAccessTokenIsRenewedOnceAndTheRequestResent) {
  auto client = make_client();
  sign_in(*client);
  const Tokens before{client->access_token(), client->refresh_token()};
  server().post("tokens/expire");

  EXPECT_TRUE(await(client->request(kStatus)).has_value());
  EXPECT_EQ(server().requests(kStatusPath).size(), 2u);
  EXPECT_EQ(server().requests(kRefreshPath).size(), 1u);
  const Tokens after{client->access_token(), client->refresh_token()};
  EXPECT_NE(after.access_token, before.access_token);
  EXPECT_NE(after.refresh_token, before.refresh_token);
  EXPECT_EQ(open_store()->load_tokens(), after);  // written through
}

TEST_F(ApiClientTest, SecondUnauthorizedReplyIsFinal) {
  auto client = make_client();
  sign_in(*client);
  fail_next("/auth/totp/status", {{"status", 401}, {"count", 2}});
  EXPECT_EQ(outcome(await(client->request(kStatus))), "api 401 unauthorized injected failure");
  EXPECT_EQ(server().requests(kRefreshPath).size(), 1u);
}

TEST_F(ApiClientTest, NoRenewalWithoutARefreshToken) {
  auto client = make_client();
  ASSERT_TRUE(client->set_tokens({"not-a-token", ""}).has_value());
  EXPECT_FALSE(client->has_session());
  EXPECT_EQ(outcome(await(client->request(kStatus))), "unauthenticated");
  EXPECT_EQ(server().requests(kStatusPath).size(), 1u);
  EXPECT_TRUE(server().requests(kRefreshPath).empty());
}

TEST_F(ApiClientTest, FailedRenewalKeepsThePairInMemoryAndOnDisk) {
  struct Case { const char* name; json fault; const char* want; };
  const Case cases[] = {
      {"refused", {{"status", 401}}, "unauthenticated"},
      {"no refresh token", {{"status", 200}, {"body", {{"tokens", {{"access_token", "x"}}}}}}, "unauthenticated"},
      {"empty refresh token", {{"status", 200}, {"body", {{"tokens", {{"access_token", "x"}, {"refresh_token", ""}}}}}},
       "unauthenticated"},
      {"not json", {{"status", 200}, {"body", "<html>"}}, "serialization"},
      {"server error", {{"status", 502}}, "api 502 injected injected failure"},
      {"unreachable", {{"mode", "drop"}}, "network"},
  };
  auto client = make_client();
  sign_in(*client);
  const Tokens before{client->access_token(), client->refresh_token()};
  server().post("tokens/expire");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fail_next("/auth/refresh", c.fault);
    EXPECT_EQ(outcome(await(client->request(kStatus))), c.want);
    EXPECT_EQ((Tokens{client->access_token(), client->refresh_token()}), before);
    EXPECT_EQ(make_client()->access_token(), before.access_token);
  }
}

// The server renewed, but its reply never arrived: the pair held is the old one, and the next request renews
// with it again and keeps the session.
TEST_F(ApiClientTest, ARenewalWhoseReplyWasLostKeepsTheSession) {
  struct Case { const char* name; json fault; const char* first; };
  const Case cases[] = {
      {"dropped", {{"mode", "drop"}, {"after", true}}, "network"},
      {"bad gateway", {{"status", 502}, {"after", true}}, "api 502 injected injected failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = make_client();
    sign_in(*client);
    const Tokens before{client->access_token(), client->refresh_token()};
    server().post("tokens/expire");
    fail_next("/auth/refresh", c.fault);
    EXPECT_EQ(outcome(await(client->request(kStatus))), c.first);
    EXPECT_EQ((Tokens{client->access_token(), client->refresh_token()}), before);

    EXPECT_EQ(outcome(await(client->request(kStatus))).substr(0, 2), "ok");
    EXPECT_TRUE(client->has_session());
    EXPECT_TRUE(client->access_token() != before.access_token) << "a new access token";
    EXPECT_TRUE(open_store()->load_tokens() == (Tokens{client->access_token(), client->refresh_token()})) << "written through";
    // What it holds now renews too.
    server().post("tokens/expire");
    EXPECT_EQ(outcome(await(client->request(kStatus))).substr(0, 2), "ok");
  }
}

TEST_F(ApiClientTest, OtherFailuresAreNeitherRenewedNorRetried) {
  struct Case { const char* name; json fault; const char* want; };
  const Case cases[] = {
      {"forbidden", {{"status", 403}}, "api 403 injected injected failure"},
      {"server error", {{"status", 500}}, "api 500 injected injected failure"},
      {"dropped", {{"mode", "drop"}}, "network"},
  };
  sign_in(*make_client());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().control(HttpMethod::del, "requests");
    fail_next("/auth/totp/status", c.fault);
    // A fresh connection: libcurl resends only on a reused one that turns out closed.
    EXPECT_EQ(outcome(await(make_client()->request(kStatus))), c.want);
    EXPECT_EQ(server().requests(kStatusPath).size(), 1u);
    EXPECT_TRUE(server().requests(kRefreshPath).empty());
  }
}

// The server rotates refresh tokens: a second renewal with the used one would be refused.
// A refused renewal is shared as well: its callers fail together after one attempt.
TEST_F(ApiClientTest, ConcurrentUnauthorizedRequestsShareOneRenewal) {
  constexpr int kCallers = 8;
  struct Case { const char* name; json renewal_fault; const char* want; };
  const Case cases[] = {{"renewed", nullptr, "ok"}, {"refused", {{"status", 401}}, "unauthenticated"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().reset();
    server().seed_users(json::array({kAnn}));
    auto client = make_client();
    sign_in(*client);
    server().post("tokens/expire");
    server().post("delay", {{"path", "/auth/refresh"}, {"ms", 1000}});  // keeps the renewal in flight
    if (!c.renewal_fault.is_null()) fail_next("/auth/refresh", c.renewal_fault);

    std::latch start(kCallers);
    std::vector<std::string> outcomes(kCallers);
    {
      std::vector<std::jthread> callers;
      for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
          start.arrive_and_wait();
          auto result = outcome(await(client->request(kStatus)));
          outcomes[i] = result.starts_with("ok") ? "ok" : result;
        });
      }
    }
    EXPECT_EQ(outcomes, std::vector<std::string>(kCallers, c.want));
    EXPECT_EQ(server().requests(kRefreshPath).size(), 1u);
    EXPECT_TRUE(client->has_session());
  }
}

TEST_F(ApiClientTest, SessionSurvivesARestartAndClearingEndsIt) {
  const json bobby = {{"username", "bobby"}, {"password", "bobby-secret"}};
  const auto ids = server().seed_users(json::array({bobby}));
  sign_in(*make_client(), bobby);
  auto restarted = make_client();
  EXPECT_TRUE(restarted->has_session());
  EXPECT_EQ(restarted->user_id_from_token(), ids["users"]["bobby"].get<std::string>());
  EXPECT_TRUE(await(restarted->request(kStatus)).has_value());

  restarted->clear_tokens();
  EXPECT_FALSE(restarted->has_session());
  EXPECT_FALSE(fs::exists(data_dir() / "tokens.json"));
  EXPECT_FALSE(make_client()->has_session());
}

TEST_F(ApiClientTest, SlowServerEndsInNetworkAtTheTotalLimit) {
  auto client = make_client({.total_timeout = 200ms});
  server().post("delay", {{"path", "/auth/username-available"}, {"ms", 2000}});
  EXPECT_EQ(outcome(await(client->request_public({.method = HttpMethod::get, .path = "/auth/username-available?username=a",
                                            .body = {}}))),
            "network");
}

TEST_F(ApiClientTest, SequentialCallsReuseOneConnection) {
  auto client = make_client();
  sign_in(*client);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(await(client->request(kStatus)).has_value());
  std::set<int> connections;
  for (const auto& entry : server().requests(kStatusPath)) connections.insert(entry["connection"].get<int>());
  EXPECT_EQ(connections.size(), 1u);
}

TEST_F(ApiClientTest, UploadSendsOneFilePartWithoutThePlatformHeader) {
  auto client = make_client();
  sign_in(*client);
  const std::vector<std::uint8_t> bytes{'a', 'b', 'c'};
  (void)await(client->upload_multipart(client->access_token(), "note.bin", bytes));
  const auto sent = server().requests("/api/v1/uploads");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_TRUE(sent[0]["headers"]["content-type"].get<std::string>().starts_with("multipart/form-data; boundary="));
  EXPECT_FALSE(sent[0]["headers"].contains("x-client-platform"));
  EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer [redacted]");
}

}  // namespace
}  // namespace korvallin::testing

namespace korvallin::testing {
namespace {

// A sign-out while a renewal is on the wire: its reply must not bring the session back.
TEST_F(ApiClientTest, SignOutDuringARenewalStaysSignedOutInMemoryAndOnDisk) {
  auto client = make_client();
  sign_in(*client);
  server().post("tokens/expire");
  server().post("delay", {{"path", "/auth/refresh"}, {"ms", 500}});
  auto pending = boost::asio::co_spawn(loop_.executor(), client->request(kStatus), boost::asio::use_future);
  for (int i = 0; i < 200 && server().requests(kRefreshPath).empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server().requests(kRefreshPath).size(), 1u);
  client->clear_tokens();

  EXPECT_EQ(outcome(pending.get()), "unauthenticated");
  EXPECT_FALSE(client->has_session());
  EXPECT_FALSE(fs::exists(data_dir() / "tokens.json"));
  EXPECT_FALSE(make_client()->has_session());
}

// libcurl quietly sends a request again when a reused connection dies before the reply; a POST
// the server cannot recognise as a repeat must not be sent twice.
TEST_F(ApiClientTest, ADroppedPostIsNotSentAgainUnlessTheServerDropsRepeats) {
  struct Case { const char* name; json body; std::size_t posted; const char* want; };
  const Case cases[] = {
      {"plain post", json::object(), 1, "network"},
      {"post with a local id", {{"client_local_id", "l1"}}, 2, "ok"},
  };
  auto client = make_client();
  sign_in(*client);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(await(client->request(kStatus)).has_value());  // leaves a connection to reuse
    server().control(HttpMethod::del, "requests");
    fail_next("/auth/friend-invite", {{"mode", "drop"}});
    const auto result = outcome(await(client->request(api::post("/auth/friend-invite", c.body))));
    EXPECT_EQ(result.substr(0, std::string(c.want).size()), c.want);
    EXPECT_EQ(server().requests("/api/v1/auth/friend-invite").size(), c.posted);
  }
}

// A reply nested far too deep (or too large) is refused before it is built; the process lives on.
TEST_F(ApiClientTest, RepliesBeyondTheDepthOrSizeLimitAreSerializationErrors) {
  auto client = make_client({.max_body_bytes = 1 << 20});
  sign_in(*client);
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case { const char* name; json fault; };
  const Case cases[] = {
      {"deep", {{"status", 200}, {"body", deep}, {"content_type", "application/json"}}},
      {"deep error", {{"status", 500}, {"body", deep}, {"content_type", "application/json"}}},
      {"large", {{"status", 200}, {"body", "\"" + std::string(2 << 20, 'x') + "\""}, {"content_type", "application/json"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fail_next("/auth/totp/status", c.fault);
    const auto result = outcome(await(client->request(kStatus)));
    EXPECT_TRUE(result == "serialization" || result.starts_with("api 500")) << result;
  }
  EXPECT_TRUE(await(client->request(kStatus)).has_value());
}

}  // namespace
}  // namespace korvallin::testing

namespace korvallin::testing {
namespace {

// The old refresh token is spent once a renewal succeeds: a pair that cannot be written stays in
// memory and is written as soon as it can be, at the latest at exit; the page is told once.
TEST_F(ApiClientTest, ARenewedPairThatCannotBeWrittenIsWrittenAtExit) {
  auto client = make_client();
  int told = 0;
  client->on_tokens_unsaved([&told] { ++told; });
  sign_in(*client);
  const auto file = data_dir() / "tokens.json";
  fs::remove(file);
  fs::create_directories(file / "blocker");  // the rename over it fails, even for root
  for (int renewal = 0; renewal < 2; ++renewal) {
    server().post("tokens/expire");
    ASSERT_TRUE(await(client->request(kStatus)).has_value());
  }
  EXPECT_EQ(told, 1);
  const Tokens renewed{client->access_token(), client->refresh_token()};
  EXPECT_FALSE(renewed.access_token.empty());

  fs::remove_all(file);
  client->shutdown(std::chrono::milliseconds(200));
  EXPECT_EQ(open_store()->load_tokens(), renewed);
}

// The pair's lock is never held across the token file's write and flushes, so requests keep
// reading the pair while a slow disk takes its time.
sem_t write_entered;
sem_t write_released;

void hold_the_write(int) {
  ::sem_post(&write_entered);
  while (::sem_wait(&write_released) != 0) {
  }
}

TEST_F(ApiClientTest, TheTokenFileIsWrittenOutsideThePairsLock) {
  auto client = make_client();
  sign_in(*client);
  ::sem_init(&write_entered, 0, 0);
  ::sem_init(&write_released, 0, 0);
  {
    FileSizeLimit slow_disk(0, hold_the_write);  // the write stops in the writing thread until released
    std::thread signing_in([&] { (void)client->set_tokens({"a2", "r2"}); });
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 30;
    ASSERT_EQ(::sem_timedwait(&write_entered, &deadline), 0);
    auto read = std::async(std::launch::async, [&] { return client->access_token(); });
    const bool answered = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ::sem_post(&write_released);
    signing_in.join();
    EXPECT_TRUE(answered) << "access_token waited for the file write";
    EXPECT_EQ(read.get(), "a2");
  }
}

}  // namespace
}  // namespace korvallin::testing
