// The account-wide reads (get_me, get_settings, list_contacts): on any failed request the stored
// copy exactly as stored, else the request's error; the store's own failures are the answer. And
// the kept look of users.
#include "account_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

struct Read {
  const char* command;
  const char* key;
  const char* path;
};
constexpr Read kReads[] = {
    {"get_me", "profile", "/users/me"}, {"get_settings", "settings", "/settings"}, {"list_contacts", "contacts", "/contacts"}};

class AccountOfflineTest : public AccountCommandsTest {};

TEST_F(AccountOfflineTest, AnyFailedRequestAnswersTheStoredCopy) {
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.command);
    const auto fresh = ok(r.command);
    ASSERT_EQ(stored(r.key), fresh);
    struct Failure { const char* name; std::function<void()> make; };
    const Failure failures[] = {
        {"network", [] { go_offline(); }},
        {"500", [&] { fail_next(r.path, {{"status", 500}}); }},
        {"404", [&] { fail_next(r.path, {{"status", 404}}); }},
        {"not JSON", [&] { fail_next(r.path, {{"status", 200}, {"body", "<html>"}}); }},
        // A refused token whose renewal is refused too: the session is over.
        {"no session", [&] {
           fail_next(r.path, {{"status", 401}});
           fail_next("/auth/refresh", {{"status", 401}});
         }},
    };
    for (const auto& f : failures) {
      SCOPED_TRACE(f.name);
      f.make();
      EXPECT_EQ(ok(r.command), fresh);
      go_online();
    }
    login();
  }
}

TEST_F(AccountOfflineTest, NothingStoredAnswersTheRequestsError) {
  go_offline();
  for (const auto& r : kReads) EXPECT_EQ(error_of(r.command), "network") << r.command;
  go_online();
  for (const auto& r : kReads) {
    fail_next(r.path, {{"status", 403}});
    EXPECT_EQ(error_of(r.command), "api 403 injected") << r.command;
  }
}

TEST_F(AccountOfflineTest, AnUnreadableCopyIsTheAnswerNotTheNetworkError) {
  for (const auto& r : kReads) ok(r.command);
  sql("UPDATE kv SET value = '{not json' WHERE key IN ('profile', 'settings', 'contacts')");
  go_offline();
  for (const auto& r : kReads) EXPECT_EQ(error_of(r.command), "serialization") << r.command;
}

TEST_F(AccountOfflineTest, AStoreThatCannotBeWrittenFailsTheRead) {
  refuse_writes("users");
  // The key-value copy is written first and stays; the users table refuses.
  const auto answer = call("get_me");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.value("kind", ""), "cache");
  EXPECT_EQ(stored("profile")["username"], "ann");
  refuse_writes("kv");
  for (const auto& r : kReads) EXPECT_EQ(error_of(r.command), "cache") << r.command;
  EXPECT_EQ(stored("settings"), json());
  EXPECT_EQ(error_of("update_settings", {{"theme", "a"}, {"messageColor", "b"}, {"fontSize", "1"}}), "cache");
}

TEST_F(AccountOfflineTest, AFailedUpdateLeavesTheCopy) {
  const auto before = ok("get_settings");
  fail_next("/settings", {{"status", 500}});
  EXPECT_EQ(error_of("update_settings", {{"theme", "x"}, {"messageColor", "b"}, {"fontSize", "1"}}), "api 500 injected");
  EXPECT_EQ(stored("settings"), before);
  const auto contacts = ok("list_contacts");
  ok("add_contact", {{"username", "bob"}});
  go_offline();
  EXPECT_EQ(ok("list_contacts"), contacts);
}

TEST_F(AccountOfflineTest, TheKeptLookOfAUser) {
  EXPECT_EQ(ok("get_cached_user_appearance", {{"userId", ""}}), json());
  EXPECT_EQ(ok("get_cached_user_appearance", {{"userId", "never-seen"}}), json());
  const auto path = "/users/" + bob_id_ + "/profile";
  const json first = {{"id", bob_id_}, {"username", "bob"}, {"avatar_url", "a.png"},
                      {"profile_extra", {{"avatar_color", "#12ab34"}, {"profile_theme", {{"color", "red"}, {"x", 1}}}}}};
  fail_next(path.c_str(), {{"status", 200}, {"body", first}});
  EXPECT_EQ(ok("get_user_profile", {{"userId", bob_id_}}), first);
  // An empty avatar and a colour that is not #rrggbb leave what is kept.
  const json second = {{"id", bob_id_}, {"avatar_url", ""}, {"profile_extra", {{"avatar_color", "red"}}}};
  fail_next(path.c_str(), {{"status", 200}, {"body", second}});
  ok("get_user_profile", {{"userId", bob_id_}});
  for (const json& without_id : {json{{"avatar_url", "b.png"}}, json{{"id", 5}, {"avatar_url", "b.png"}}}) {
    fail_next(path.c_str(), {{"status", 200}, {"body", without_id}});
    EXPECT_EQ(ok("get_user_profile", {{"userId", bob_id_}}), without_id);
  }
  go_offline();
  clear_sent();
  const auto look = ok("get_cached_user_appearance", {{"userId", bob_id_}});
  EXPECT_TRUE(sent_since_clear().empty());
  EXPECT_EQ(look["id"], bob_id_);
  EXPECT_EQ(look["avatar_url"], "a.png");
  EXPECT_EQ(look["profile_extra"]["avatar_color"], "#12ab34");
  EXPECT_EQ(look["profile_extra"]["profile_theme"], (json{{"color", "red"}}));
  EXPECT_FALSE(look.contains("username"));
}

}  // namespace
}  // namespace korvallin::testing
