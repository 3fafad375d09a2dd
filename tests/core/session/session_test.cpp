// The session's sign-in and sign-out sequences, observed through the realtime hooks.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "commands/auth.hpp"
#include "core/session/session.hpp"
#include "host/runtime.hpp"
#include "server_fixture.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

class SessionTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    api_ = api::new_api_client(runtime_.executor(), server().url(), open_store());
    auto store = cache::LocalStore::open(data_dir());
    ASSERT_TRUE(store.has_value()) << store.error().display();
    store_ = std::make_shared<cache::LocalStore>(std::move(*store));
    session_ = std::make_shared<session::Session>(
        api_, std::make_shared<WalletService>(data_dir() / "wallet"), store_,
        session::SessionHooks{.start_realtime = [this] { note("start"); }, .stop_realtime = [this] { on_stop(); }});
    commands::register_auth(dispatcher_, *api_, *session_);
  }

  void note(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }

  // What a stopping link can see: the session and what the server was told so far.
  void on_stop() {
    note("stop: signed in " + std::to_string(api_->has_session()) + ", logout requests " +
         std::to_string(server().requests("/api/v1/auth/logout").size()));
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mu_);
    return events_;
  }

  json run(const std::string& name, const json& payload = json::object()) {
    auto promise = std::make_shared<std::promise<json>>();
    shell::Invocation inv(name, payload, [promise](bool ok, std::string text) {
      promise->set_value(ok ? json::parse(text) : json{{"failed", json::parse(text)}});
    });
    EXPECT_TRUE(dispatcher_.dispatch(inv));
    return promise->get_future().get();
  }

  host::Runtime runtime_{2};  // first: it outlives the client that runs on it
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<cache::LocalStore> store_;
  std::shared_ptr<session::Session> session_;
  std::mutex mu_;
  std::vector<std::string> events_;  // guarded by mu_
  dispatch::Dispatcher dispatcher_{runtime_.executors()};
};

TEST_F(SessionTest, LogoutTellsTheServerFirstAndClearsTokensLast) {
  EXPECT_EQ(run("login", kAnn)["username"], "ann");
  EXPECT_EQ(events(), std::vector<std::string>{"start"});
  ASSERT_TRUE(store_->kv_put(store_->generation(), "profile", {{"id", "u1"}}).has_value());

  EXPECT_TRUE(run("logout").is_null());
  EXPECT_EQ(events(), (std::vector<std::string>{"start", "stop: signed in 1, logout requests 1"}));
  EXPECT_FALSE(api_->has_session());
  EXPECT_FALSE(fs::exists(data_dir() / "tokens.json"));
  const auto profile = store_->kv_get("profile");
  ASSERT_TRUE(profile.has_value());
  EXPECT_FALSE(profile->has_value());
}

TEST_F(SessionTest, ReplyWithoutUsableTokensChangesNothing) {
  sign_in(*api_);
  const auto before = api_->access_token();
  const json replies[] = {
      json::array(),
      {{"user", json::object()}},
      {{"tokens", "x"}},
      {{"tokens", {{"access_token", ""}, {"refresh_token", "r"}}}},
      {{"tokens", {{"access_token", 7}, {"refresh_token", "r"}}}},
      {{"tokens", {{"access_token", "a"}}}},
  };
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply.dump());
    const auto applied = session_->apply_auth_reply(reply);
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().display(), "auth response missing tokens");
    EXPECT_EQ(api_->access_token(), before);
  }
  EXPECT_TRUE(events().empty());
}

// A disk that refuses the new pair must not cost the session that is still on it: the new pair
// runs from memory, the page is told once, and it is written as soon as the disk takes it.
TEST_F(SessionTest, UnwritableTokenFileKeepsTheNewPairInMemoryAndTheOldFile) {
  int told = 0;
  api_->on_tokens_unsaved([&told] { ++told; });
  sign_in(*api_);
  const Tokens before{api_->access_token(), api_->refresh_token()};
  const Tokens next{"a2", "r2"};
  {
    FileSizeLimit full_disk(0);
    const auto applied = session_->apply_auth_reply({{"tokens", {{"access_token", "a2"}, {"refresh_token", "r2"}}}});
    EXPECT_TRUE(applied.has_value()) << applied.error().display();
  }
  EXPECT_EQ((Tokens{api_->access_token(), api_->refresh_token()}), next);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(events(), std::vector<std::string>{"start"});
  EXPECT_EQ(open_store()->load_tokens(), before);

  api_->retry_unsaved_tokens();
  EXPECT_EQ(open_store()->load_tokens(), next);
}

}  // namespace
}  // namespace korvallin::testing
