// What each account command sends (exactly one request: method, encoded path, query, body), what
// it answers and what it stores.
#include <functional>

#include "account_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using Check = std::function<void(const json& answer)>;

struct Sent {
  const char* command;
  json args;
  const char* method;
  std::string path;   // raw, below /api/v1
  std::string query;  // raw
  json body;          // null: no body
  Check check;        // the answer and the store afterwards; none: any success
};

class AccountRequestsTest : public AccountCommandsTest {
 protected:
  void expect_one_request(const Sent& c) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    clear_sent();
    const auto answer = ok(c.command, c.args);
    const auto sent = sent_since_clear();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], c.method);
    EXPECT_EQ(sent[0]["path"], "/api/v1" + c.path);
    EXPECT_EQ(sent[0]["query"], c.query);
    EXPECT_EQ(sent[0]["body"], c.body);
    if (c.check) c.check(answer);
  }

  std::string user_row(const std::string& id) const { return sql_one("SELECT data FROM users WHERE id = '" + id + "'"); }
};

TEST_F(AccountRequestsTest, EveryCommandSendsItsOneRequest) {
  const json no_body;
  const json null_answer;
  const auto answers_null = [](const json& a) { EXPECT_EQ(a, json()); };
  const auto stored_as = [this](const char* key) {
    return [this, key](const json& a) { EXPECT_EQ(stored(key), a); };
  };
  const std::string bob = bob_id_;
  const Sent cases[] = {
      {"get_me", json::object(), "GET", "/users/me", "", no_body,
       [this](const json& a) {
         EXPECT_EQ(a["username"], "ann");
         EXPECT_EQ(stored("profile"), a);
         EXPECT_NE(user_row(a["id"]), "");
       }},
      {"update_profile", {{"firstName", "Анна"}, {"first_name", "ignored"}}, "PATCH", "/users/me", "",
       {{"username", nullptr}, {"first_name", "Анна"}, {"last_name", nullptr}, {"avatar_url", nullptr},
        {"profile_extra", nullptr}},
       [this](const json& a) {
         EXPECT_EQ(a["first_name"], "Анна");
         EXPECT_EQ(stored("profile")["first_name"], "Анна");
       }},
      {"update_profile", {{"avatarUrl", ""}, {"profileExtra", {{"avatar_color", "#12ab34"}}}, {"username", nullptr}},
       "PATCH", "/users/me", "",
       {{"username", nullptr}, {"first_name", nullptr}, {"last_name", nullptr}, {"avatar_url", ""},
        {"profile_extra", {{"avatar_color", "#12ab34"}}}},
       [this](const json& a) {
         EXPECT_EQ(json::parse(user_row(a["id"]))["profile_extra"]["avatar_color"], "#12ab34");
       }},
      {"list_my_aliases", json::object(), "GET", "/users/me/aliases", "", no_body,
       [](const json& a) { EXPECT_EQ(a, (json{{"aliases", json::array()}})); }},
      {"set_my_aliases", {{"aliases", {"ann_alt"}}}, "PUT", "/users/me/aliases", "", {{"aliases", {"ann_alt"}}},
       [this](const json& a) {
         EXPECT_EQ(a["aliases"], json::array({"ann_alt"}));
         EXPECT_EQ(stored("profile"), a["user"]);
       }},
      {"search_users", {{"username", "@a b/?\xD0\x81*-._"}}, "GET", "/users/search", "q=%40a+b%2F%3F%D0%81*-._",
       no_body, [](const json& a) { EXPECT_EQ(a, (json{{"users", json::array()}})); }},
      {"search_users", {{"username", ""}}, "GET", "/users/search", "q=", no_body, {}},
      {"add_contact", {{"username", "bob"}}, "POST", "/contacts", "", {{"username", "bob"}},
       [this](const json& a) {
         EXPECT_EQ(a["user"]["username"], "bob");
         EXPECT_EQ(stored("contacts"), json());  // only list_contacts keeps the list
       }},
      {"list_contacts", json::object(), "GET", "/contacts", "", no_body, stored_as("contacts")},
      {"delete_contact", {{"id", bob}}, "DELETE", "/contacts/" + bob, "", no_body, answers_null},
      {"block_user", {{"userId", bob}, {"blockType", "shadow"}}, "POST", "/blocks", "",
       {{"user_id", bob}, {"block_type", "shadow"}}, [](const json& a) { EXPECT_EQ(a["block_type"], "shadow"); }},
      {"list_blocks", json::object(), "GET", "/blocks", "", no_body,
       [&](const json& a) { EXPECT_EQ(a["blocks"][0]["blocked_id"], bob); }},
      {"unblock_user", {{"userId", bob}}, "DELETE", "/blocks/" + bob, "", no_body, answers_null},
      {"get_user_profile", {{"userId", bob}}, "GET", "/users/" + bob + "/profile", "", no_body,
       [&](const json& a) {
         EXPECT_EQ(a["username"], "bob");
         EXPECT_EQ(json::parse(user_row(bob))["id"], bob);
       }},
      {"submit_report", {{"description", "спам"}}, "POST", "/reports", "",
       {{"reported_user_id", ""}, {"reported_username", ""}, {"description", "спам"}, {"category", ""}, {"logs", ""},
        {"wallet_action", ""}, {"device_id", ""}, {"ip_hash", ""}},
       [](const json& a) { EXPECT_EQ(a["status"], "received"); }},
      {"submit_report",
       {{"description", "d"}, {"reportedUserId", nullptr}, {"category", "unheard-of"}, {"logs", std::string(300000, 'L')}},
       "POST", "/reports", "",
       {{"reported_user_id", ""}, {"reported_username", ""}, {"description", "d"}, {"category", "unheard-of"},
        {"logs", std::string(300000, 'L')}, {"wallet_action", ""}, {"device_id", ""}, {"ip_hash", ""}},
       {}},
      {"get_settings", json::object(), "GET", "/settings", "", no_body, stored_as("settings")},
      // Without extra the body leaves it out, so the server keeps the synced one.
      {"update_settings", {{"theme", "dark"}, {"messageColor", "blue"}, {"fontSize", "17"}, {"extra", nullptr}}, "PUT",
       "/settings", "", {{"theme", "dark"}, {"message_color", "blue"}, {"font_size", "17"}},
       [this](const json& a) {
         EXPECT_EQ(a["theme"], "dark");
         EXPECT_EQ(stored("settings"), a);
       }},
      {"update_settings", {{"theme", "t"}, {"messageColor", ""}, {"fontSize", "15"}, {"extra", {{"folders", {1, "x"}}}}}, "PUT",
       "/settings", "", {{"theme", "t"}, {"message_color", ""}, {"font_size", "15"}, {"extra", {{"folders", {1, "x"}}}}},
       [](const json& a) { EXPECT_EQ(a["extra"], json({{"folders", {1, "x"}}})); }},
      {"register_push_token", {{"token", "tk"}, {"platform", "android"}}, "POST", "/devices/push", "",
       {{"token", "tk"}, {"platform", "android"}, {"client_device_id", ""}}, answers_null},
      {"register_push_token", {{"token", ""}, {"platform", ""}, {"clientDeviceId", "dev-1"}}, "POST", "/devices/push",
       "", {{"token", ""}, {"platform", ""}, {"client_device_id", "dev-1"}}, answers_null},
      {"unregister_push_token", {{"token", "tk"}}, "DELETE", "/devices/push", "", {{"token", "tk"}}, answers_null},
  };
  for (const auto& c : cases) expect_one_request(c);
}

TEST_F(AccountRequestsTest, IdsThatLookLikePathsStayInOneSegment) {
  struct Case { const char* command; const char* key; const char* id; std::string path; };
  const Case cases[] = {
      {"delete_contact", "id", "a/b?c=1", "/contacts/a%2Fb%3Fc%3D1"},
      {"unblock_user", "userId", "..", "/blocks/%2E%2E"},
      {"unblock_user", "userId", "a b#x", "/blocks/a+b%23x"},
      {"get_user_profile", "userId", "../me", "/users/..%2Fme/profile"},
  };
  const auto users_before = sql_one("SELECT count(*) FROM users");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    clear_sent();
    EXPECT_FALSE(call(c.command, {{c.key, c.id}}).ok);
    const auto sent = sent_since_clear();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["path"], "/api/v1" + c.path);
  }
  EXPECT_EQ(sql_one("SELECT count(*) FROM users"), users_before);
}

TEST_F(AccountRequestsTest, ArgumentErrorsSendNothing) {
  struct Case { const char* command; json args; };
  const Case cases[] = {
      {"search_users", json::object()},
      {"set_my_aliases", {{"aliases", {"a", 1}}}},
      {"set_my_aliases", {{"aliases", "a"}}},
      {"submit_report", {{"category", "bug"}}},
      {"submit_report", {{"description", "d"}, {"logs", 5}}},
      {"update_settings", {{"messageColor", "b"}, {"fontSize", "1"}}},
      {"add_contact", {{"username", 7}}},
      {"block_user", {{"userId", "u"}}},
      {"register_push_token", {{"token", "t"}}},
      {"update_profile", {{"firstName", 1}}},
      {"upload_file", {{"bytes", {1, 256}}, {"filename", "a"}}},
      {"upload_file", {{"bytes", {-1}}, {"filename", "a"}}},
      {"upload_file", {{"bytes", "AAAA"}, {"filename", "a"}}},
  };
  clear_sent();
  for (const auto& c : cases) {
    EXPECT_FALSE(call(c.command, c.args).ok) << c.command << " " << c.args.dump();
    for (const auto& r : sent_since_clear()) ADD_FAILURE() << c.command << " " << r["method"] << r["path"];
  }
}

TEST_F(AccountRequestsTest, ServerRefusalsAreAnsweredAsTheyAre) {
  EXPECT_EQ(error_of("delete_contact", {{"id", bob_id_}}), "api 404 not_found");
  EXPECT_EQ(error_of("update_profile", {{"profileExtra", json::array({1})}}), "api 400 invalid_input");
  fail_next("/reports", {{"status", 429}});
  EXPECT_EQ(error_of("submit_report", {{"description", "d"}}), "api 429 injected");
  fail_next("/users/me", {{"status", 200}, {"body", "<html>oops</html>"}});
  EXPECT_EQ(error_of("update_profile", json::object()), "serialization");
  EXPECT_EQ(stored("profile"), json());
}

TEST_F(AccountRequestsTest, DeletingTheAccountNeedsTheWordAndEndsEverySignIn) {
  EXPECT_EQ(error_of("delete_account", {{"confirm", "delete"}}), "api 400 confirmation_required");
  EXPECT_EQ(ok("delete_account", {{"confirm", "DELETE"}}), (json{{"ok", true}}));
  const auto sent = server().requests("/api/v1/users/me");
  EXPECT_EQ(sent.back()["body"], (json{{"confirm", "DELETE"}}));
  EXPECT_FALSE(call("login", kAnn).ok);
}

}  // namespace
}  // namespace korvallin::testing
