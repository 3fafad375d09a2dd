// The chat, message and draft families on a real dispatcher, client and store, signed in as
// ann against the fake server, with bob as the second member and helpers to read what was sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/chat_roles.hpp"
#include "commands/chats.hpp"
#include "commands/diagnostics/commands_fixture.hpp"
#include "commands/drafts.hpp"
#include "commands/message_lists.hpp"
#include "commands/messages.hpp"
#include "commands/public_chats.hpp"
#include "core/cache/store_fixture.hpp"
#include "server_fixture.hpp"

namespace korvallin::testing {

inline const nlohmann::json kBob = {{"username", "bob"}, {"password", "bob-secret"}};

class ChatCommandsTest : public ServerTest {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    bob_id_ = server().seed_users(json::array({kBob}))["users"]["bob"];
    api_ = api::new_api_client(harness_.loop(), server().url(), open_store());  // the dispatcher's loop
    sign_in(*api_);
    ann_id_ = api_->user_id_from_token().value_or("");
    auto store = cache::LocalStore::open(data_dir());
    ASSERT_TRUE(store.has_value()) << store.error().display();
    store_ = std::make_shared<cache::LocalStore>(std::move(*store));
    auto& d = harness_.dispatcher();
    commands::register_chats(d, api_, store_);
    commands::register_public_chats(d, api_);
    commands::register_chat_roles(d, api_);
    commands::register_messages(d, api_, store_);
    commands::register_message_lists(d, api_, store_);
    commands::register_drafts(d, api_, store_);
  }

  Answer call(const std::string& name, const json& args = json::object()) { return harness_.call(name, args); }

  json ok(const std::string& name, const json& args = json::object()) {
    auto answer = call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
    return answer.value;
  }

  // A success as its JSON text; a failure as "kind", "api <status> <code>", or the plain text
  // of an argument error.
  static std::string outcome(const Answer& answer) {
    const auto& e = answer.value;
    if (answer.ok) return e.dump();
    if (!e.is_object()) return e.is_string() ? e.get<std::string>() : e.dump();
    if (e.value("kind", "") == "api") return "api " + std::to_string(e.value("status", 0)) + " " + e.value("code", "");
    return e.value("kind", "");
  }

  std::string error_of(const std::string& name, const json& args = json::object()) {
    auto answer = call(name, args);
    EXPECT_FALSE(answer.ok) << name << ": " << answer.value.dump();
    return outcome(answer);
  }

  // Every API request logged since the last call, oldest first.
  std::vector<json> sent_since_clear() const { return server().requests("/api/v1"); }
  static void clear_sent() { server().control(api::HttpMethod::del, "requests"); }

  // Every API request fails at the transport level until faults are cleared.
  static void go_offline() { server().post("fail", {{"mode", "drop"}, {"persist", true}, {"path", "/api/v1/*"}}); }
  static void go_online() { server().control(api::HttpMethod::del, "faults"); }

  // A group owned by ann with bob as member; its id.
  std::string new_group(const std::string& title = "Team") {
    const auto summary = ok("create_group", {{"title", title}, {"username", ""}, {"description", ""}, {"avatarUrl", ""},
                                             {"memberIds", json::array({bob_id_})}});
    return summary["chat"]["id"].get<std::string>();
  }

  std::string send(const std::string& chat_id, const std::string& text) {
    return ok("send_message", {{"chatId", chat_id}, {"text", text}})["id"].get<std::string>();
  }

  // Raw SQL on a connection of its own, once a write still holding the store (the chat list, stored
  // after its answer) is done: asking the store anything waits for it.
  std::string sql_one(const std::string& sql) const {
    (void)store_->generation();
    return cache::testing::one(store_->db_path(), sql);
  }
  void sql(const std::string& statements) const {
    (void)store_->generation();
    cache::testing::query(store_->db_path(), statements);
  }

  CommandHarness harness_;  // its loop outlives the client that runs on it
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<cache::LocalStore> store_;
  std::string ann_id_;
  std::string bob_id_;
};

}  // namespace korvallin::testing
