// Sign-in, registration, guest confirmation, sign-out and invites through the host's real
// setup against the fake server.
#include <gtest/gtest.h>

#include "command_host.hpp"
#include "core/cache/store_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

const json kSecure = {{"username", "secure"}, {"password", "secure-secret"}, {"totp_secret", "JBSWY3DPEHPK3PXP"}};

class AuthCommandsTest : public CommandHostTest {};

TEST_F(AuthCommandsTest, LoginByPasswordStartsASessionThatSurvivesARestart) {
  EXPECT_FALSE(is_authenticated());
  json args = kAnn;
  args.update({{"clientDeviceId", "dev-1"}, {"deviceName", "  Desk  "}, {"platform", nullptr},
               {"deviceType", ""}, {"hardwareId", "\u00a0 "}, {"totpCode", "   "}, {"loginChallenge", " c "}});
  const auto user = ok("login", args);
  EXPECT_EQ(user["username"], "ann");
  EXPECT_TRUE(is_authenticated());

  const auto sent = server().requests("/api/v1/auth/login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"], (json{{"username", "ann"}, {"password", "ann-secret"}, {"client_device_id", "dev-1"},
                                   {"device_name", "  Desk  "}, {"login_challenge", " c "}}));
  EXPECT_FALSE(sent[0]["headers"].contains("authorization"));

  restart();
  EXPECT_TRUE(is_authenticated());
  EXPECT_TRUE(ok("totp_status").contains("enabled"));
}

TEST_F(AuthCommandsTest, LoginWithTwoFactorAnswersTheDemandThenSignsIn) {
  server().seed_users(json::array({kSecure}));
  const json credentials = {{"username", "secure"}, {"password", "secure-secret"}};
  const auto demand = ok("login", credentials);
  EXPECT_EQ(demand["totp_required"], true);
  ASSERT_TRUE(demand["login_challenge"].is_string());
  EXPECT_FALSE(is_authenticated());

  // A wrong code is answered with a new demand, which the page shows as its error.
  const auto again = ok("login", {{"username", "secure"}, {"password", "secure-secret"}, {"totpCode", "000000"},
                                  {"loginChallenge", demand["login_challenge"]}});
  EXPECT_EQ(again["error"]["code"], "totp_invalid");
  EXPECT_FALSE(is_authenticated());
  const auto code = server().control(api::HttpMethod::get, "totp?username=secure")["code"];
  const auto user = ok("login", {{"username", "secure"}, {"password", "secure-secret"}, {"totpCode", code},
                                 {"loginChallenge", demand["login_challenge"]}});
  EXPECT_EQ(user["username"], "secure");
  EXPECT_TRUE(is_authenticated());
}

TEST_F(AuthCommandsTest, FailedLoginsLeaveTheHostSignedOut) {
  struct Case { const char* name; json fault; const char* want; };
  const Case cases[] = {
      {"wrong password", nullptr, "api 401 invalid_credentials"},
      {"403 without the demand", {{"status", 403}, {"body", {{"totp_required", false}}}}, "api 403 error"},
      {"no refresh token", {{"status", 200}, {"body", {{"user", json::object()}, {"tokens", {{"access_token", "a"}}}}}},
       "other auth response missing tokens"},
      {"html page", {{"status", 200}, {"body", "<html></html>"}}, "serialization"},
      {"html error page", {{"status", 500}, {"body", "<html></html>"}}, "api 500 error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.fault.is_null()) fail_next("/auth/login", c.fault);
    const json args = c.fault.is_null() ? json{{"username", "ann"}, {"password", "wrong-one"}} : kAnn;
    EXPECT_EQ(error_of("login", args), c.want);
    EXPECT_FALSE(is_authenticated());
  }
}

TEST_F(AuthCommandsTest, RegisterSignsTheNewAccountInAndATakenNameChangesNothing) {
  const json args = {{"username", "newbie"}, {"password", "newbie-secret"}, {"firstName", "New"},
                     {"lastName", ""}, {"avatarUrl", ""}, {"deviceName", "Desk"}};
  EXPECT_EQ(ok("register", args)["username"], "newbie");
  EXPECT_TRUE(is_authenticated());
  const auto sent = server().requests("/api/v1/auth/register");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"]["avatar_url"], "");
  EXPECT_EQ(sent[0]["body"]["device_name"], "Desk");
  EXPECT_FALSE(sent[0]["body"].contains("deviceName"));

  EXPECT_EQ(error_of("register", args), "api 409 username_taken");
  EXPECT_TRUE(is_authenticated());
}

TEST_F(AuthCommandsTest, GuestConfirmationReplacesTheGuestSessionWithoutLeakingTheRefreshToken) {
  EXPECT_EQ(error_of("confirm_guest_account",
                     {{"username", "guesty"}, {"password", "guest-secret"}, {"firstName", "G"}, {"lastName", "H"}}),
            "unauthenticated");
  EXPECT_TRUE(server().requests("/api/v1/auth/guest").empty());

  login();
  const auto invite = ok("create_friend_invite");
  EXPECT_EQ(server().requests("/api/v1/auth/friend-invite")[0]["body"], json::object());
  EXPECT_EQ(ok("friend_invite_status")["invite_count"], 0);  // counts redeemed invites
  auto guest = await(make_client()->request_public(
      {.method = api::HttpMethod::post, .path = "/auth/friend-invite/redeem", .body = json{{"token", invite["token"]}}}));
  ASSERT_TRUE(guest.has_value()) << guest.error().display();
  handler_ = nullptr;  // the host is stopped while its token file is swapped for the guest's
  ASSERT_TRUE(open_store()->save_tokens(api::tokens_in_reply(*guest)).has_value());
  restart();

  const auto reply = ok("confirm_guest_account",
                        {{"username", "guesty"}, {"password", "guest-secret"}, {"firstName", "G"}, {"lastName", "H"}});
  EXPECT_EQ(reply["user"]["username"], "guesty");
  EXPECT_TRUE(reply["tokens"].is_object());
  EXPECT_FALSE(reply["tokens"].contains("access_token"));
  EXPECT_FALSE(reply["tokens"].contains("refresh_token"));
  restart();
  EXPECT_TRUE(is_authenticated());
  EXPECT_TRUE(ok("totp_status").is_object());  // the confirmed account's stored pair works
}

TEST_F(AuthCommandsTest, CheckUsernameEncodesTheNameIntoTheQuery) {
  struct Case { const char* name; const char* sent_query; bool available; };
  const Case cases[] = {
      {"ann", "username=ann", false},
      {"fresh.name", "username=fresh.name", true},
      {"a b&c", "username=a+b%26c", false},
      {"\u00e9", "username=%C3%A9", false},
      {"", "username=", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().control(api::HttpMethod::del, "requests");
    const auto answer = call("check_username", {{"username", c.name}});
    if (answer.ok) {
      EXPECT_EQ(answer.value, c.available);
    }
    const auto sent = server().requests("/api/v1/auth/username-available");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["query"], c.sent_query);
  }
}

TEST_F(AuthCommandsTest, LogoutTellsTheServerThenSignsOutWhateverItAnswers) {
  struct Case { const char* name; json fault; };
  // Dropped twice: libcurl resends once when a reused connection turns out closed.
  const Case cases[] = {{"accepted", nullptr},
                        {"server error", {{"status", 500}}},
                        {"unreachable", {{"mode", "drop"}, {"count", 2}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    login();
    server().control(api::HttpMethod::del, "requests");
    if (!c.fault.is_null()) fail_next("/auth/logout", c.fault);
    EXPECT_TRUE(ok("logout").is_null());
    EXPECT_FALSE(is_authenticated());
    EXPECT_FALSE(fs::exists(data_dir() / "tokens.json"));
    const auto sent = server().requests("/api/v1/auth/logout");
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent[0]["body"]["refresh_token"].is_string());
    server().control(api::HttpMethod::del, "faults");
  }
  server().control(api::HttpMethod::del, "requests");
  EXPECT_TRUE(ok("logout").is_null());  // signed out already: nothing to tell the server
  EXPECT_TRUE(server().requests("/api/v1/auth/logout").empty());
}

TEST_F(AuthCommandsTest, ClearSessionSignsOutLocallyOnly) {
  EXPECT_TRUE(ok("clear_session").is_null());  // signed out already
  login();
  EXPECT_TRUE(ok("clear_session").is_null());
  EXPECT_FALSE(is_authenticated());
  EXPECT_TRUE(server().requests("/api/v1/auth/logout").empty());
  restart();
  EXPECT_FALSE(is_authenticated());
}

TEST_F(AuthCommandsTest, UnwritableTokenFileStillSignsIn) {
  {
    FileSizeLimit full_disk(0);
    EXPECT_EQ(ok("login", kAnn)["username"], "ann");
  }
  EXPECT_TRUE(is_authenticated());
}

TEST_F(AuthCommandsTest, ATokenFileThatCannotBeDeletedFailsTheLogoutInRussian) {
  // A directory in its place: unlink fails even for root, and no pair can be written over it.
  fs::create_directories(data_dir() / "tokens.json" / "kept");
  login();
  const auto answer = call("logout");
  ASSERT_FALSE(answer.ok) << "answered as done";
  EXPECT_EQ(answer.value.value("kind", ""), "other");
  EXPECT_TRUE(answer.value.value("message", "").starts_with("Вы вышли из аккаунта, но сохранённый вход не удалось удалить"))
      << answer.value.dump();
  EXPECT_FALSE(is_authenticated()) << "this process is signed out all the same";
  EXPECT_EQ(call("clear_session").value.value("kind", ""), "other") << "still there: said again";
}

// A token file that could not be replaced or deleted brings back an earlier account at the next
// start: that account must not run on the data the later one left in the local store.
TEST_F(AuthCommandsTest, ASessionNeverRunsOnAnotherAccountsCache) {
  const json bob = {{"username", "bobby"}, {"password", "bobby-secret"}};
  server().seed_users(json::array({bob}));
  const auto profile_name = [this] {
    const json profile = ok("get_local_snapshot")["profile"];
    return profile.is_object() ? profile.value("username", "") : "";
  };
  login();
  ok("get_me");
  const std::string ann_tokens = read_bytes(data_dir() / "tokens.json");
  ASSERT_EQ(profile_name(), "ann");

  login(bob);
  EXPECT_EQ(profile_name(), "") << "signing in over another account starts from an empty store";
  ok("full_sync");
  ok("enqueue_outbox", {{"localId", "bob-1"}, {"chatId", "c1"}, {"text", "from bob"}, {"createdAt", "2026-01-01T00:00:00Z"}});
  ASSERT_EQ(profile_name(), "bobby");

  handler_ = nullptr;
  write_bytes(data_dir() / "tokens.json", ann_tokens);
  restart();
  ASSERT_TRUE(is_authenticated());
  const json snapshot = ok("get_local_snapshot");
  EXPECT_EQ(snapshot["profile"], nullptr) << snapshot.dump();
  EXPECT_EQ(snapshot["cursor"], "") << snapshot.dump();
  EXPECT_TRUE(snapshot["chats"].empty()) << snapshot.dump();
  EXPECT_TRUE(ok("list_outbox").empty());

  restart();  // the same account again keeps what it stored
  ok("get_me");
  restart();
  EXPECT_EQ(profile_name(), "ann");
}

// A store from before the owner was recorded, or with a damaged record, goes only to the account
// whose saved sign-in it ran with; the next account that signs in finds it empty.
TEST_F(AuthCommandsTest, AStoreOfNoKnownOwnerIsNotAdoptedByTheNextAccount) {
  const json bob = {{"username", "bobby"}, {"password", "bobby-secret"}};
  server().seed_users(json::array({bob}));
  const fs::path db = data_dir() / "cache.db";
  const auto profile_name = [this] {
    const json profile = ok("get_local_snapshot")["profile"];
    return profile.is_object() ? profile.value("username", "") : "";
  };
  // Ann's data as an older version left it: no owner record, a message queued.
  const auto older_store_of_ann = [&](const char* record) {
    login();
    ok("get_me");
    handler_ = nullptr;
    cache::testing::query(db, std::string("DELETE FROM schema_meta WHERE key = 'user_id';") +
                                  "INSERT OR REPLACE INTO outbox (local_id, chat_id, text, created_at) VALUES ('ann-1', 'c1', 'from ann', 't');" +
                                  (record ? std::string("INSERT INTO schema_meta (key, value) VALUES ('user_id', ") + record + ");" : ""));
  };
  const auto queued = [&] { return cache::testing::one(db, "SELECT count(*) FROM outbox"); };

  older_store_of_ann(nullptr);
  fs::remove(data_dir() / "tokens.json");
  restart();
  ASSERT_FALSE(is_authenticated());
  login(bob);
  EXPECT_EQ(profile_name(), "") << "nothing of ann is shown to bob";
  EXPECT_EQ(queued(), "0") << "nor sent under his name";

  older_store_of_ann(nullptr);
  restart();  // ann's saved sign-in: the store is hers
  ASSERT_TRUE(is_authenticated());
  EXPECT_EQ(profile_name(), "ann");
  EXPECT_EQ(queued(), "1");

  older_store_of_ann("x'00ff'");
  restart();
  ASSERT_TRUE(is_authenticated()) << "a damaged record costs the data, never the sign-in";
  EXPECT_EQ(profile_name(), "");
  EXPECT_EQ(queued(), "0");
}

TEST_F(AuthCommandsTest, ApiBaseAnswersTheServerOrigin) { EXPECT_EQ(ok("api_base"), server().url()); }

}  // namespace
}  // namespace korvallin::testing
