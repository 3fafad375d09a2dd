// What each command sends: exactly one request with its method, encoded path, query and
// snake_case body; and the answers that are not the reply itself.
#include "chat_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

struct Sent {
  const char* name;
  const char* command;
  json args;
  const char* method;
  std::string path;   // raw, below /api/v1, without the query
  std::string query;  // raw
  json body;          // null: no body
};

class ChatRequestsTest : public ChatCommandsTest {
 protected:
  void expect_one_request(const Sent& c) {
    SCOPED_TRACE(c.name);
    clear_sent();
    call(c.command, c.args);
    const auto sent = sent_since_clear();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], c.method);
    EXPECT_EQ(sent[0]["path"], "/api/v1" + c.path);
    EXPECT_EQ(sent[0]["query"], c.query);
    EXPECT_EQ(sent[0]["body"], c.body);
  }
};

TEST_F(ChatRequestsTest, EveryCommandSendsItsOneRequest) {
  const auto chat = new_group();
  const auto msg = send(chat, "hello");
  const auto c = "/chats/" + chat;
  const auto m = "/messages/" + msg;
  const json no_body;
  const Sent cases[] = {
      {"list_chats", "list_chats", json::object(), "GET", "/chats", "", no_body},
      {"get_chat", "get_chat", {{"id", chat}}, "GET", c, "", no_body},
      {"create_direct", "create_direct", {{"userId", bob_id_}}, "POST", "/chats/direct", "", {{"user_id", bob_id_}}},
      {"create_group", "create_group",
       {{"title", "T"}, {"username", ""}, {"description", "d"}, {"avatarUrl", ""}, {"memberIds", json::array()}},
       "POST", "/chats/group", "",
       {{"avatar_url", ""}, {"description", "d"}, {"member_ids", json::array()}, {"title", "T"}, {"username", ""}}},
      {"create_secret_chat", "create_secret_chat", {{"userId", bob_id_}, {"publicKey", "pk"}}, "POST", "/chats/secret", "",
       {{"public_key", "pk"}, {"user_id", bob_id_}}},
      {"accept_secret_chat", "accept_secret_chat", {{"chatId", chat}, {"publicKey", "pk"}}, "POST", c + "/secret/accept",
       "", {{"public_key", "pk"}}},
      {"decline_secret_chat sends an empty object", "decline_secret_chat", {{"chatId", chat}}, "POST",
       c + "/secret/decline", "", json::object()},
      {"update_chat with only a title", "update_chat", {{"id", chat}, {"title", "New"}, {"isPrivate", nullptr}}, "PATCH", c,
       "",
       {{"avatar_url", nullptr}, {"calls_enabled", nullptr}, {"default_role_id", nullptr}, {"description", nullptr},
        {"is_private", nullptr}, {"title", "New"}, {"username", nullptr}}},
      {"join_chat sends an empty object", "join_chat", {{"id", chat}}, "POST", c + "/join", "", json::object()},
      {"get_chat_settings", "get_chat_settings", {{"id", chat}}, "GET", c + "/settings", "", no_body},
      {"update_chat_preferences with an empty mutedUntil", "update_chat_preferences",
       {{"id", chat}, {"muted", true}, {"mutedUntil", ""}}, "PATCH", c + "/preferences", "",
       {{"archived", nullptr}, {"muted", true}, {"muted_until", ""}, {"pinned", nullptr}}},
      {"create_channel", "create_channel",
       {{"title", "Ch"}, {"username", ""}, {"avatarUrl", ""}, {"description", ""}}, "POST", "/chats/channel", "",
       {{"avatar_url", ""}, {"description", ""}, {"title", "Ch"}, {"username", ""}}},
      {"get_bot_keyboard", "get_bot_keyboard", {{"chatId", chat}}, "GET", c + "/bot-keyboard", "", no_body},
      {"check_chat_username encodes the query", "check_chat_username", {{"username", "my name&x"}}, "GET",
       "/chats/username-available", "username=my+name%26x", no_body},
      {"join_chat_by_invite takes the token out of a link", "join_chat_by_invite",
       {{"token", "  site/join/AbC123/ "}}, "POST", "/chats/invites/join", "", {{"token", "AbC123"}}},
      {"regenerate_chat_invite sends zeros", "regenerate_chat_invite", {{"id", chat}, {"maxUses", 0}, {"expiresIn", 0}},
       "POST", c + "/invite", "", {{"expires_in", 0}, {"max_uses", 0}}},
      {"get_public_chat cleans the typed name", "get_public_chat", {{"username", " @Tarnivelkos/@team news "}}, "GET",
       "/chats/public/team+news", "", no_body},
      {"search_public_chats", "search_public_chats", {{"query", "@hello world"}}, "GET", "/chats/public-search",
       "query=hello+world", no_body},
      {"preview_chat_invite keeps a query inside the token", "preview_chat_invite",
       {{"token", "https://x/join/ABC123?ref=x"}}, "GET", "/chats/invites/ABC123%3Fref%3Dx", "", no_body},
      {"enable_chat_discussion", "enable_chat_discussion", {{"id", chat}, {"groupId", "g1"}}, "POST", c + "/discussion",
       "", {{"group_id", "g1"}}},
      {"send_bot_callback without a message id", "send_bot_callback", {{"chatId", chat}, {"callbackData", ""}}, "POST",
       c + "/bot-callback", "", {{"callback_data", ""}}},
      {"send_bot_callback with message id 0", "send_bot_callback",
       {{"chatId", chat}, {"callbackData", "b"}, {"messageId", 0}}, "POST", c + "/bot-callback", "",
       {{"callback_data", "b"}, {"message_id", 0}}},
      {"send_bot_callback with a text message id", "send_bot_callback",
       {{"chatId", chat}, {"callbackData", "b"}, {"messageId", "m_1"}}, "POST", c + "/bot-callback", "",
       {{"callback_data", "b"}, {"message_id", "m_1"}}},
      {"list_chat_roles", "list_chat_roles", {{"chatId", chat}}, "GET", c + "/roles", "", no_body},
      {"create_chat_role with null permissions", "create_chat_role",
       {{"chatId", chat}, {"name", ""}, {"permissions", nullptr}}, "POST", c + "/roles", "",
       {{"name", ""}, {"permissions", nullptr}}},
      {"update_chat_role", "update_chat_role",
       {{"chatId", chat}, {"roleId", "r 1"}, {"name", "N"}, {"permissions", {{"pin_messages", true}}}}, "PATCH",
       c + "/roles/r+1", "", {{"name", "N"}, {"permissions", {{"pin_messages", true}}}}},
      {"assign_member_role without a role", "assign_member_role", {{"chatId", chat}, {"userId", bob_id_}}, "PATCH",
       c + "/members/" + bob_id_ + "/role", "", {{"role_id", nullptr}}},
      {"chat_members", "chat_members", {{"id", chat}}, "GET", c + "/members", "", no_body},
      {"list_messages with neither", "list_messages", {{"chatId", chat}}, "GET", c + "/messages", "", no_body},
      {"list_messages with both", "list_messages", {{"chatId", chat}, {"before", "a b&/"}, {"limit", 20}}, "GET",
       c + "/messages", "before=a+b%26%2F&limit=20", no_body},
      {"list_messages with an empty before", "list_messages", {{"chatId", chat}, {"before", ""}}, "GET", c + "/messages",
       "before=", no_body},
      {"send_message without a reply", "send_message", {{"chatId", chat}, {"text", "t"}, {"replyToId", nullptr}}, "POST",
       c + "/messages", "", {{"client_local_id", nullptr}, {"reply_to_id", nullptr}, {"text", "t"}}},
      {"send_message with a local id", "send_message",
       {{"chatId", chat}, {"text", "t"}, {"replyToId", ""}, {"clientLocalId", "local:1"}}, "POST", c + "/messages", "",
       {{"client_local_id", "local:1"}, {"reply_to_id", ""}, {"text", "t"}}},
      {"create_poll with defaults", "create_poll",
       {{"chatId", chat}, {"question", "Q"}, {"options", json::array({"a", "b"})}}, "POST", c + "/polls", "",
       {{"duration_seconds", 0}, {"max_votes_per_user", 1}, {"options", json::array({"a", "b"})}, {"question", "Q"}}},
      {"vote_poll with no options", "vote_poll", {{"messageId", msg}, {"optionIds", json::array()}}, "POST",
       m + "/poll/vote", "", {{"option_ids", json::array()}}},
      {"set_message_reaction", "set_message_reaction", {{"messageId", msg}, {"emoji", ""}}, "PUT", m + "/reaction", "",
       {{"emoji", ""}}},
      {"mark_read", "mark_read", {{"chatId", chat}, {"lastReadMessageId", msg}}, "POST", c + "/read", "",
       {{"last_read_message_id", msg}}},
      {"ack_delivered", "ack_delivered", {{"messageId", msg}}, "POST", m + "/delivered", "", no_body},
      {"edit_message with an empty text", "edit_message", {{"id", msg}, {"text", ""}}, "PATCH", m, "", {{"text", ""}}},
      {"forward_message with defaults", "forward_message", {{"messageId", msg}, {"chatIds", json::array({chat})}}, "POST",
       m + "/forward", "", {{"chat_ids", json::array({chat})}, {"hide_sender", false}, {"text", nullptr}}},
      {"send_message_comment", "send_message_comment", {{"messageId", msg}, {"text", "c"}}, "POST", m + "/comments", "",
       {{"text", "c"}}},
      {"list_message_comments with a Cyrillic before", "list_message_comments",
       {{"messageId", msg}, {"before", "\xD0\xB6"}}, "GET", m + "/comments", "before=%D0%B6", no_body},
      {"list_message_comments with a limit", "list_message_comments", {{"messageId", msg}, {"limit", 30}}, "GET",
       m + "/comments", "limit=30", no_body},
      {"pin_message", "pin_message", {{"chatId", chat}, {"messageId", msg}}, "POST", c + "/pinned-messages", "",
       {{"message_id", msg}}},
      {"list_pinned_messages", "list_pinned_messages", {{"chatId", chat}}, "GET", c + "/pinned-messages", "", no_body},
      {"unpin_message", "unpin_message", {{"chatId", chat}, {"messageId", msg}}, "DELETE",
       c + "/pinned-messages/" + msg, "", no_body},
      {"schedule_message", "schedule_message",
       {{"chatId", chat}, {"text", "t"}, {"sendAt", "2030-01-01T00:00:00Z"}}, "POST", c + "/messages/scheduled", "",
       {{"reply_to_id", nullptr}, {"send_at", "2030-01-01T00:00:00Z"}, {"text", "t"}}},
      {"list_scheduled_messages", "list_scheduled_messages", {{"chatId", chat}}, "GET", c + "/messages/scheduled", "",
       no_body},
      {"cancel_scheduled_message", "cancel_scheduled_message", {{"chatId", chat}, {"scheduledId", "s/1"}}, "DELETE",
       c + "/messages/scheduled/s%2F1", "", no_body},
      {"save_draft with an empty text", "save_draft", {{"chatId", chat}, {"text", ""}}, "PUT", c + "/draft", "",
       {{"text", ""}}},
      {"delete_draft", "delete_draft", {{"chatId", chat}}, "DELETE", c + "/draft", "", no_body},
      {"delete_chat_role", "delete_chat_role", {{"chatId", chat}, {"roleId", "r1"}}, "DELETE", c + "/roles/r1", "",
       no_body},
      {"disable_chat_discussion", "disable_chat_discussion", {{"id", chat}}, "DELETE", c + "/discussion", "", no_body},
      {"ban_member without a reason", "ban_member", {{"chatId", chat}, {"userId", bob_id_}}, "POST",
       c + "/members/" + bob_id_ + "/ban", "", {{"reason", nullptr}}},
      {"delete_message", "delete_message", {{"id", msg}}, "DELETE", m, "", no_body},
      {"hide_chat_for_me sends no body", "hide_chat_for_me", {{"id", chat}}, "DELETE", c + "/me", "", no_body},
      {"leave_chat sends no body", "leave_chat", {{"id", chat}}, "POST", c + "/leave", "", no_body},
      {"delete_chat", "delete_chat", {{"id", chat}}, "DELETE", c, "", no_body},
  };
  for (const auto& c : cases) expect_one_request(c);
}

TEST_F(ChatRequestsTest, IdsThatLookLikePathsStayInsideTheirSegment) {
  struct Case { const char* id; const char* encoded; };
  const Case cases[] = {{"a/b", "a%2Fb"}, {"..", "%2E%2E"}, {".", "%2E"}, {"...", "..."},
                        {"x?y=1", "x%3Fy%3D1"}, {"a b", "a+b"}, {"m#1", "m%231"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    clear_sent();
    EXPECT_EQ(error_of("edit_message", {{"id", c.id}, {"text", "t"}}), "api 404 not_found");
    const auto sent = sent_since_clear();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["path"], std::string("/api/v1/messages/") + c.encoded);
  }
  EXPECT_EQ(sql_one("SELECT count(*) FROM messages"), "0");
}

TEST_F(ChatRequestsTest, AcknowledgingCommandsAnswerNullWhateverTheReply) {
  const auto chat = new_group();
  const auto msg = send(chat, "hello");
  EXPECT_EQ(ok("mark_read", {{"chatId", chat}, {"lastReadMessageId", msg}}), json());
  EXPECT_EQ(ok("ack_delivered", {{"messageId", msg}}), json());
  EXPECT_EQ(ok("ban_member", {{"chatId", chat}, {"userId", bob_id_}, {"reason", "spam"}}), json());
  EXPECT_EQ(ok("delete_draft", {{"chatId", chat}}), json());
  EXPECT_EQ(ok("delete_chat", {{"id", chat}}), json());
  // A body that is not JSON is a serialization failure even where the reply is dropped.
  fail_next("/chats/*", {{"status", 200}, {"body", "<html>oops</html>"}});
  EXPECT_EQ(error_of("leave_chat", {{"id", "c1"}}), "serialization");
}

TEST_F(ChatRequestsTest, UsernameIsFreeOnlyForALiteralTrue) {
  struct Case { const char* name; json reply; bool want; };
  const Case cases[] = {{"true", {{"available", true}}, true},
                        {"false", {{"available", false}}, false},
                        {"the string true", {{"available", "true"}}, false},
                        {"no member", json::object(), false},
                        {"empty body", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fail_next("/chats/username-available", {{"status", 200}, {"body", c.reply}});
    EXPECT_EQ(ok("check_chat_username", {{"username", "news"}}), c.want);
  }
  EXPECT_EQ(ok("check_chat_username", {{"username", "free_name"}}), true);
}

TEST_F(ChatRequestsTest, ArgumentErrorsSendNothing) {
  struct Case { const char* command; json args; const char* want; };
  const Case cases[] = {
      {"get_chat", json::object(), "invalid args `id` for command `get_chat`: command get_chat missing required key id"},
      {"send_message", {{"chatId", "c"}, {"text", nullptr}}, "invalid args `text` for command `send_message`"},
      {"forward_message", {{"messageId", "m"}, {"chatIds", json::array({1})}},
       "invalid args `chatIds` for command `forward_message`: invalid type"},
      {"regenerate_chat_invite", {{"id", "c"}, {"maxUses", 1.5}, {"expiresIn", 0}},
       "invalid args `maxUses` for command `regenerate_chat_invite`"},
      {"create_poll", {{"chatId", "c"}, {"question", "q"}, {"options", json::array()}, {"maxVotesPerUser", 2147483648LL}},
       "invalid args `maxVotesPerUser` for command `create_poll`"},
      {"list_messages", {{"chatId", "c"}, {"limit", -1}}, "invalid args `limit` for command `list_messages`"},
      {"create_chat_role", {{"chatId", "c"}, {"name", "n"}},
       "invalid args `permissions` for command `create_chat_role`: command create_chat_role missing required key"},
      {"send_bot_callback", {{"chatId", "c"}, {"callbackData", "d"}, {"messageId", 1.5}},
       "invalid args `messageId` for command `send_bot_callback`"},
      {"get_chat", {{"id", ""}}, "invalid args `id` for command `get_chat`: id must not be empty"},
      {"delete_message", {{"id", ""}}, "invalid args `id` for command `delete_message`: id must not be empty"},
      {"list_messages", {{"chatId", ""}}, "invalid args `chatId` for command `list_messages`: chatId must not be empty"},
  };
  clear_sent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(error_of(c.command, c.args).starts_with(c.want));
  }
  EXPECT_TRUE(sent_since_clear().empty());
}

TEST_F(ChatRequestsTest, ArchiveBiometricsAreNotOfferedOnTheDesktop) {
  EXPECT_EQ(ok("archive_biometric_available"), false);
  const auto answer = call("archive_biometric_authenticate");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, (json{{"kind", "other"}, {"message", "archive biometrics are only available on Android"}}));
}

}  // namespace
}  // namespace korvallin::testing
