// Pure wire rules: form encoding of path values, error bodies, token claims, server URL, blanks.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/api/api_error.hpp"
#include "core/api/blank_text.hpp"
#include "core/api/path.hpp"
#include "core/api/server_url.hpp"
#include "core/api/token_claims.hpp"
#include "core/secure/secure_fixture.hpp"

namespace korvallin::api {
namespace {

using nlohmann::json;

TEST(FormEncode, KeepsOnlyUnreservedBytes) {
  struct Case { const char* in; const char* want; };
  const Case cases[] = {
      {"", ""},
      {"aZ09*-._", "aZ09*-._"},
      {"a b", "a+b"},
      {"a&b", "a%26b"},
      {"a/b?c#d=e+f%", "a%2Fb%3Fc%23d%3De%2Bf%25"},
      {"é", "%C3%A9"},
      {"~!'()", "%7E%21%27%28%29"},
      {"\n\x7f", "%0A%7F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(form_encode(c.in), c.want);
  }
}

TEST(ApiPath, EncodesEveryValueButNotTheTemplate) {
  EXPECT_EQ(api_path("/devices/{}/terminate?current_device_id={}", "a/b", "x y"),
            "/devices/a%2Fb/terminate?current_device_id=x+y");
  EXPECT_EQ(api_path("/devices?current_device_id={}", ""), "/devices?current_device_id=");
  EXPECT_EQ(api_path("/devices/login-alerts/{}/confirm", std::string("1?x=2#f")),
            "/devices/login-alerts/1%3Fx%3D2%23f/confirm");
  EXPECT_EQ(api_path("/auth/friend-invite"), "/auth/friend-invite");
}

TEST(ApiErrorFromBody, ReadsCodeAndMessageOrFallsBack) {
  struct Case { const char* name; std::uint16_t status; json body; const char* code; const char* message; };
  const Case cases[] = {
      {"code and message", 404, json::parse(R"({"error":{"code":"not_found","message":"gone"}})"), "not_found", "gone"},
      {"code without message", 400, json::parse(R"({"error":{"code":"bad"}})"), "bad", "error"},
      {"message not a string", 400, json::parse(R"({"error":{"code":"bad","message":7}})"), "bad", "error"},
      {"numeric code", 409, json::parse(R"({"error":{"code":5,"message":"m"}})"), "error", "Conflict"},
      {"no error object", 502, json(), "error", "Bad Gateway"},
      {"error not an object", 500, json::parse(R"({"error":"boom"})"), "error", "Internal Server Error"},
      {"array body", 503, json::parse("[1]"), "error", "Service Unavailable"},
      {"unregistered status", 599, json(), "error", "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = api_error_from_body(c.status, c.body);
    const auto* api = error.get<ApiFailure>();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->status, c.status);
    EXPECT_EQ(api->code, c.code);
    EXPECT_EQ(api->message, c.message);
  }
}

// "header." + base64url(payload) + ".signature"
std::string token_with(const std::string& payload_b64) { return "eyJhbGciOiJIUzI1NiJ9." + payload_b64 + ".sig"; }

TEST(UserIdFromToken, ReadsUidThenSubAndRejectsEveryFault) {
  struct Case { const char* name; std::string token; std::optional<std::string> want; };
  const Case cases[] = {
      {"uid", token_with("eyJ1aWQiOiJ1LTEiLCJzdWIiOiJzLTEifQ"), "u-1"},            // {"uid":"u-1","sub":"s-1"}
      {"sub when uid is a number", token_with("eyJ1aWQiOjcsInN1YiI6InMtMSJ9"), "s-1"},  // {"uid":7,"sub":"s-1"}
      {"untrimmed", token_with("eyJ1aWQiOiIgdSAifQ"), " u "},                          // {"uid":" u "}
      {"no signature segment", "h.eyJ1aWQiOiJ1LTEifQ", "u-1"},
      {"empty token", "", std::nullopt},
      {"no dot", "eyJ1aWQiOiJ1LTEifQ", std::nullopt},
      {"padded", token_with("eyJ1aWQiOiIxIn0="), std::nullopt},                        // {"uid":"1"}
      {"standard alphabet", token_with("eyJ1aWQiOiI+Pz8ifQ"), std::nullopt},
      {"one lone character", token_with("eyJ1aWQiOm51bGx9a"), std::nullopt},
      {"not json", token_with("bm90IGpzb24"), std::nullopt},                           // not json
      {"blank uid does not fall back", token_with("eyJ1aWQiOiIgIiwic3ViIjoicyJ9"), std::nullopt},  // {"uid":" ","sub":"s"}
      {"neither", token_with("eyJ1aWQiOm51bGx9"), std::nullopt},                       // {"uid":null}
      {"nonzero trailing bits", token_with("eyJ1aWQiOiIxIn1"), std::nullopt},
      {"raw NUL byte", token_with("eyJ1aWQiOiJ1LTEifQB4"), std::nullopt},             // {"uid":"u-1"}\0x
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(user_id_from_access_token(c.token), c.want);
  }
}

TEST(ServerUrl, UsesTheVariableUnlessUnsetEmptyOrNotUtf8) {
  struct Case { const char* name; std::optional<std::string> env; std::string want; };
  const Case cases[] = {
      {"unset", std::nullopt, KORVALLIN_DEFAULT_SERVER_URL},
      {"empty", "", KORVALLIN_DEFAULT_SERVER_URL},
      {"not utf-8", "http://\xff", KORVALLIN_DEFAULT_SERVER_URL},
      {"blanks kept", "  ", "  "},
      {"taken as it is", "http://127.0.0.1:9/", "http://127.0.0.1:9/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv env("KORVALLIN_SERVER_URL", c.env);
    EXPECT_EQ(server_url(), c.want);
  }
}

TEST(IsBlank, TreatsUnicodeWhiteSpaceAsBlank) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\r\n"));
  EXPECT_TRUE(is_blank("\u00a0\u3000\u2028"));
  EXPECT_FALSE(is_blank(" 1 "));
  EXPECT_FALSE(is_blank("\u200b"));  // zero width space is no White_Space
  EXPECT_FALSE(is_blank("\xff"));
}

}  // namespace
}  // namespace korvallin::api
